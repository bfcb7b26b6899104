/*
 * Swaps an open file's method table for a copy whose read, write and close do extra work and then
 * reach the original through the same table entry. Files with the same original methods and room
 * share an entry. A failed read sets a flag that take_read_failure() collects; a successful write
 * is reported to the file's own WriteBack.
 */
#include "file_watch.h"

#include <mutex>

#include "journal_guard.h"
#include "thread_text.h"

namespace record_store {
namespace {

ThreadFlag read_failed;

// The file methods of the VFS behind the guard, with reads and writes
// watched.  The copy comes first, so that a file's methods lead back to the
// original and to the room its WriteBack is in.
struct WatchedMethods {
  sqlite3_io_methods copy;
  const sqlite3_io_methods *original;
  size_t file_room;
};
constexpr int kMostMethodTables = 8;
// Entries are never moved, changed or removed once filled, since open files point into them and
// read them without the lock.
WatchedMethods watched[kMostMethodTables];
int watched_count;
std::mutex watched_lock;

const WatchedMethods &watched_of(sqlite3_file *file) {
  return *reinterpret_cast<const WatchedMethods *>(file->pMethods);
}

int watched_read(sqlite3_file *file, void *into, int size, sqlite3_int64 at) {
  int rc = watched_of(file).original->xRead(file, into, size, at);
  // The low byte holds the primary code. A short read is only a read past the file's end.
  if ((rc & 0xff) == SQLITE_IOERR && rc != SQLITE_IOERR_SHORT_READ)
    read_failed.set();
  return rc;
}

int watched_write(sqlite3_file *file, const void *from, int size,
                  sqlite3_int64 at) {
  const WatchedMethods &methods = watched_of(file);
  int rc = methods.original->xWrite(file, from, size, at);
  if (rc == SQLITE_OK) write_back_of(file, methods.file_room).written(size);
  return rc;
}

int watched_close(sqlite3_file *file) {
  const WatchedMethods &methods = watched_of(file);
  write_back_of(file, methods.file_room).end();
  return methods.original->xClose(file);
}

}  // namespace

WriteBack &write_back_of(sqlite3_file *file, size_t file_room) {
  // Rounds down to stay inside the room: with 301 bytes and a 40-byte WriteBack aligned to 8, 261
  // becomes 256.
  size_t offset = (file_room - sizeof(WriteBack)) & ~(alignof(WriteBack) - 1);
  return *reinterpret_cast<WriteBack *>(reinterpret_cast<char *>(file) +
                                        offset);
}

bool watch(sqlite3_file *file, size_t file_room) {
  if (file->pMethods == nullptr) return false;
  std::lock_guard<std::mutex> lock(watched_lock);
  for (int i = 0; i < watched_count; i++)
    if (watched[i].original == file->pMethods &&
        watched[i].file_room == file_room) {
      file->pMethods = &watched[i].copy;
      return true;
    }
  // With the table full, the file keeps its own methods and works unwatched.
  if (watched_count == kMostMethodTables) return false;
  WatchedMethods &entry = watched[watched_count++];
  entry.original = file->pMethods;
  entry.file_room = file_room;
  entry.copy = *file->pMethods;
  entry.copy.xRead = watched_read;
  entry.copy.xWrite = watched_write;
  entry.copy.xClose = watched_close;
  file->pMethods = &entry.copy;
  return true;
}

bool take_read_failure() { return read_failed.take(); }

void note_read_failure() { read_failed.set(); }

}  // namespace record_store
