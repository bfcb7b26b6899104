#include "journal_guard.h"

#include <sqlite3.h>

#include <cstring>
#include <mutex>
#include <new>

#include "file_checks.h"
#include "file_watch.h"
#include "journal_check.h"
#include "system_files.h"
#include "thread_text.h"
#include "write_back.h"

namespace record_store {
namespace {

constexpr const char kWalSuffix[] = "-wal";

ThreadText refusal(1024);

sqlite3_vfs guard;

// The VFS that the guard stands in front of: the default one, as it is at
// the time of the call (a test may put its own in front of the system's).
sqlite3_vfs *base_vfs() { return sqlite3_vfs_find(nullptr); }

size_t file_room() { return static_cast<size_t>(guard.szOsFile); }

int refuse(sqlite3_file *file, const std::string &why, int rc) {
  if (file != nullptr) file->pMethods = nullptr;
  refusal.set(why.c_str());
  return rc;
}

std::string not_played_back(const char *name, const std::string &problem) {
  return std::string("the journal ") + name +
         " was not played back into it: " + problem +
         "; nothing was written. If the journal belongs to this store after "
         "all, put it back; otherwise move it away (or beside the store it "
         "belongs to) and run again";
}

std::string in_the_journals_place(const char *name,
                                  const std::string &problem) {
  return std::string("the file ") + name +
         ", where the store's journal goes, was left alone: " + problem +
         "; nothing was written. Move it away and run again";
}

// Whether anything at all, even a dangling link, has that name.
bool something_named(const std::string &name) {
  SystemError error = 0;
  EntryKind kind = entry_kind(name, error);
  return kind != EntryKind::missing && kind != EntryKind::unreachable;
}

bool ends_with(const char *name, const char *suffix) {
  size_t size = std::strlen(name), length = std::strlen(suffix);
  return size > length && std::strcmp(name + size - length, suffix) == 0;
}
bool is_wal_name(const char *name) { return ends_with(name, kWalSuffix); }
bool is_journal_name(const char *name) { return ends_with(name, "-journal"); }

// Why a store that has just been opened may not be used: it is in WAL mode,
// or a -wal file lies beside it.  "" when it may.
std::string main_file_problem(const char *name, sqlite3_file *file) {
  std::string wal = std::string(name) + kWalSuffix;
  if (something_named(wal))
    return "the file " + wal + " lies beside the store, which never uses one, "
           "so it belongs to something else; nothing was read. Move it away "
           "and run again";
  static const char kFormat[] = "SQLite format 3";
  unsigned char header[20];
  if (file->pMethods->xRead(file, header, sizeof header, 0) != SQLITE_OK ||
      std::memcmp(header, kFormat, sizeof kFormat) != 0)
    return "";  // empty, or not a database: told once it is read
  if (header[18] == 2 || header[19] == 2)
    return "the store was switched to WAL mode, which this program never "
           "uses; nothing was read. Put it back with sqlite3 " +
           std::string(name) + " 'PRAGMA journal_mode=DELETE' and run again";
  return "";
}

int open_guarded(const char *name, sqlite3_file *file, int flags,
                 int *out_flags) {
  bool journal = name != nullptr && (flags & SQLITE_OPEN_MAIN_JOURNAL) != 0;
  bool creating = (flags & SQLITE_OPEN_CREATE) != 0;
  if (name != nullptr && (flags & SQLITE_OPEN_WAL) != 0)
    return refuse(file,
                  std::string("a WAL file was to be used for the store (") +
                      name + "), which never uses one; nothing was written",
                  SQLITE_CANTOPEN);
  if (journal) {
    std::string problem = journal_place_problem(name, creating);
    if (!problem.empty())
      return refuse(file, in_the_journals_place(name, problem),
                    SQLITE_CANTOPEN);
    // A main journal opened without being created is about to be played
    // back, or looked at to see whether it must be.
    bool unreadable = false;
    if (!creating) problem = check_journal(name, unreadable);
    if (!problem.empty())
      return refuse(file, not_played_back(name, problem), SQLITE_CANTOPEN);
    // Nothing is played back that could not be looked at first.
    if (unreadable) {
      note_read_failure();
      file->pMethods = nullptr;
      return SQLITE_IOERR_READ;
    }
  }
  sqlite3_vfs *base = base_vfs();
  if (static_cast<size_t>(base->szOsFile) + sizeof(WriteBack) +
          alignof(WriteBack) > file_room())
    return SQLITE_CANTOPEN;
  int rc = base->xOpen(base, name, file, flags, out_flags);
  if (rc != SQLITE_OK) return rc;
  if (name != nullptr && (flags & SQLITE_OPEN_MAIN_DB) != 0) {
    std::string problem = main_file_problem(name, file);
    if (!problem.empty()) {
      if (file->pMethods != nullptr) file->pMethods->xClose(file);
      return refuse(file, problem, SQLITE_CANTOPEN);
    }
  }
  bool made_journal = journal && creating;
  // The journal's name must be on disk before the store is written: SQLite
  // syncs the folder once it has made the journal, but goes on when that
  // fails, and a power cut could then take the journal and leave the store
  // half written.
  if (made_journal && sync_folder(folder_of(name)) != 0) {
    if (file->pMethods != nullptr) file->pMethods->xClose(file);
    file->pMethods = nullptr;
    base->xDelete(base, name, 0);
    return SQLITE_IOERR_DIR_FSYNC;
  }
  WriteBack &write_back = *new (&write_back_of(file, file_room())) WriteBack;
  // Only the system's own methods are watched: a VFS that a test puts in
  // front may change its methods as it likes.
  if (std::strcmp(base->zName, system_vfs_name()) == 0 &&
      watch(file, file_room()) && made_journal)
    write_back.begin(name);
  return rc;
}

// SQLite calls the VFS from C: nothing may be thrown back through it.  The
// checks' words and reads need memory; without it the file is not opened,
// and one already opened is closed again.
int guarded_open(sqlite3_vfs *, const char *name, sqlite3_file *file,
                 int flags, int *out_flags) {
  try {
    return open_guarded(name, file, flags, out_flags);
  } catch (const std::bad_alloc &) {
    if (file->pMethods != nullptr) file->pMethods->xClose(file);
    file->pMethods = nullptr;
    return SQLITE_NOMEM;
  }
}

// SQLite deletes a journal beside an empty store, and a -wal file, without
// opening them: only a journal, or nothing, may go.
int delete_guarded(const char *name, int sync_folder_after) {
  sqlite3_vfs *base = base_vfs();
  if (name != nullptr && is_wal_name(name) && something_named(name))
    return refuse(nullptr,
                  std::string("the file ") + name +
                      " lies beside the store, which never uses one; it was "
                      "left alone. Move it away and run again",
                  SQLITE_IOERR_DELETE);
  std::string problem =
      name != nullptr && is_journal_name(name)
          ? journal_place_problem(name, true)
          : "";
  if (!problem.empty())
    return refuse(nullptr, in_the_journals_place(name, problem),
                  SQLITE_IOERR_DELETE);
  return base->xDelete(base, name, sync_folder_after);
}

int guarded_delete(sqlite3_vfs *, const char *name, int sync_folder_after) {
  try {
    return delete_guarded(name, sync_folder_after);
  } catch (const std::bad_alloc &) {
    return SQLITE_IOERR_NOMEM;
  }
}

}  // namespace

const char *guarded_vfs() {
  static std::once_flag once;
  static bool registered = false;
  std::call_once(once, [] {
    sqlite3_vfs *system_vfs = base_vfs();
    if (system_vfs == nullptr) return;
    guard = *system_vfs;
    // Room for the files of a VFS put in front of the system's later on,
    // and for each file's WriteBack.
    guard.szOsFile = system_vfs->szOsFile * 2 +
                     static_cast<int>(sizeof(WriteBack) + alignof(WriteBack));
    guard.zName = "record-store-guard";
    guard.xOpen = guarded_open;
    guard.xDelete = guarded_delete;
    registered = sqlite3_vfs_register(&guard, 0) == SQLITE_OK;
  });
  return registered ? guard.zName : nullptr;
}

std::string take_journal_refusal() {
  std::string taken = refusal.get();
  refusal.clear();
  return taken;
}

}  // namespace record_store
