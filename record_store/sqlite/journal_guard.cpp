#include "journal_guard.h"

#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "file_checks.h"
#include "schema.h"
#include "write_back.h"

namespace record_store {
namespace {

constexpr unsigned char kJournalMagic[8] = {0xd9, 0xd5, 0x05, 0xf9,
                                            0x20, 0xa1, 0x63, 0xd7};
constexpr int kJournalHeaderSize = 28;
constexpr int kFileHeaderSize = 100;
constexpr const char kJournalSuffix[] = "-journal";

// Plain arrays, not std::string: see failure_text.cpp.
constexpr size_t kRefusalSize = 1024;
thread_local char journal_refusal[kRefusalSize];
thread_local bool read_failed;

sqlite3_vfs guard;

// Each file the guard opens has its WriteBack at the end of the room
// SQLite gives it, past the file of the VFS behind.
size_t write_back_offset() {
  return (static_cast<size_t>(guard.szOsFile) - sizeof(WriteBack)) &
         ~(alignof(WriteBack) - 1);
}
WriteBack &write_back_of(sqlite3_file *file) {
  return *reinterpret_cast<WriteBack *>(reinterpret_cast<char *>(file) +
                                        write_back_offset());
}

// The file methods of the VFS behind the guard, with reads and writes
// watched.  The copy comes first, so that a file's methods lead back to the
// original.
struct WatchedMethods {
  sqlite3_io_methods copy;
  const sqlite3_io_methods *original;
};
constexpr int kMostMethodTables = 8;
WatchedMethods watched[kMostMethodTables];
int watched_count;
std::mutex watched_lock;

const sqlite3_io_methods *original_methods(sqlite3_file *file) {
  return reinterpret_cast<const WatchedMethods *>(file->pMethods)->original;
}

int watched_read(sqlite3_file *file, void *into, int size, sqlite3_int64 at) {
  int rc = original_methods(file)->xRead(file, into, size, at);
  if ((rc & 0xff) == SQLITE_IOERR && rc != SQLITE_IOERR_SHORT_READ)
    read_failed = true;
  return rc;
}

int watched_write(sqlite3_file *file, const void *from, int size,
                  sqlite3_int64 at) {
  int rc = original_methods(file)->xWrite(file, from, size, at);
  if (rc == SQLITE_OK) write_back_of(file).written(size);
  return rc;
}

int watched_close(sqlite3_file *file) {
  write_back_of(file).end();
  return original_methods(file)->xClose(file);
}

// Puts the watched copy of a file's methods in their place; false when it
// was left as it is.
bool watch(sqlite3_file *file) {
  if (file->pMethods == nullptr) return false;
  std::lock_guard<std::mutex> lock(watched_lock);
  for (int i = 0; i < watched_count; i++)
    if (watched[i].original == file->pMethods) {
      file->pMethods = &watched[i].copy;
      return true;
    }
  if (watched_count == kMostMethodTables) return false;
  WatchedMethods &entry = watched[watched_count++];
  entry.original = file->pMethods;
  entry.copy = *file->pMethods;
  entry.copy.xRead = watched_read;
  entry.copy.xWrite = watched_write;
  entry.copy.xClose = watched_close;
  file->pMethods = &entry.copy;
  return true;
}

// The VFS that the guard stands in front of: the default one, as it is at
// the time of the call (a test may put its own in front of the system's).
sqlite3_vfs *base_vfs() { return sqlite3_vfs_find(nullptr); }

uint32_t big_endian(const unsigned char *bytes, int width) {
  uint32_t value = 0;
  for (int i = 0; i < width; i++) value = value << 8 | bytes[i];
  return value;
}

uint32_t page_size_field(const unsigned char *header) {
  uint32_t size = big_endian(header + 16, 2);
  return size == 1 ? 65536 : size;
}

// A file opened through the system's VFS, so that closing it never drops a
// lock that a connection of this process holds on the same file.
class PlainFile {
 public:
  bool open(const char *name, int kind) {
    sqlite3_vfs *system_vfs = base_vfs();
    file_.reset(static_cast<sqlite3_file *>(
        ::operator new(static_cast<size_t>(system_vfs->szOsFile))));
    std::memset(file_.get(), 0, static_cast<size_t>(system_vfs->szOsFile));
    int out = 0;
    opened_ = system_vfs->xOpen(system_vfs, name, file_.get(),
                                SQLITE_OPEN_READONLY | kind, &out) == SQLITE_OK;
    return opened_;
  }
  ~PlainFile() {
    if (opened_ && file_->pMethods != nullptr) file_->pMethods->xClose(file_.get());
  }
  int64_t size() {
    sqlite3_int64 size = 0;
    return file_->pMethods->xFileSize(file_.get(), &size) == SQLITE_OK ? size
                                                                       : -1;
  }
  // Whether all the bytes asked for were read.
  bool read(void *into, int64_t size, int64_t offset) {
    return file_->pMethods->xRead(file_.get(), into, static_cast<int>(size),
                                  offset) == SQLITE_OK;
  }

 private:
  struct Free {
    void operator()(sqlite3_file *file) const { ::operator delete(file); }
  };
  std::unique_ptr<sqlite3_file, Free> file_;
  bool opened_ = false;
};

// Why the journal may not be played back into the store, or "".
std::string check_journal(const char *journal_name) {
  std::string store_name(journal_name);
  const size_t suffix = sizeof kJournalSuffix - 1;
  if (store_name.size() <= suffix ||
      store_name.compare(store_name.size() - suffix, suffix, kJournalSuffix) != 0)
    return "";
  store_name.resize(store_name.size() - suffix);

  PlainFile store, journal;
  if (!store.open(store_name.c_str(), SQLITE_OPEN_MAIN_DB) ||
      !journal.open(journal_name, SQLITE_OPEN_MAIN_JOURNAL))
    return "";  // SQLite will meet the same trouble and say so
  unsigned char file_header[kFileHeaderSize];
  int64_t store_size = store.size();
  // An empty store has nothing to lose; SQLite deletes such a journal.
  if (store_size < kFileHeaderSize ||
      !store.read(file_header, kFileHeaderSize, 0))
    return "";
  unsigned char header[kJournalHeaderSize];
  int64_t journal_size = journal.size();
  if (journal_size < kJournalHeaderSize ||
      !journal.read(header, kJournalHeaderSize, 0) ||
      std::memcmp(header, kJournalMagic, sizeof kJournalMagic) != 0)
    return "";  // not a journal SQLite would play back

  uint32_t records = big_endian(header + 8, 4);
  uint32_t original_pages = big_endian(header + 16, 4);
  uint32_t sector = big_endian(header + 20, 4);
  uint32_t page_size = big_endian(header + 24, 4);
  uint32_t store_page_size = page_size_field(file_header);
  if (page_size != store_page_size)
    return "its pages are " + std::to_string(page_size) +
           " bytes, the store's " + std::to_string(store_page_size);
  // Before the journal is first synced it counts no pages, and SQLite has
  // not touched the store yet: playing it back only sets the store's length.
  // The one exception is the journal of the transaction that made the
  // store, which empties it again: the store must then hold nothing that a
  // later commit put there.
  uint32_t commits = big_endian(file_header + 24, 4);
  if (records == 0) {
    if (static_cast<int64_t>(original_pages) * page_size == store_size ||
        (original_pages == 0 && commits <= 1))
      return "";
    return "it would cut the store to " + std::to_string(original_pages) +
           " pages";
  }

  // Every session begins by changing the first page, so its journal keeps
  // that page as it was.  It must be this store's (the same identity) in
  // the state the file is in, or the one just before it.
  std::vector<unsigned char> first_page(page_size), store_page(page_size);
  int64_t record_size = 4 + static_cast<int64_t>(page_size) + 4;
  bool found = false;
  for (int64_t offset = sector, n = 0;
       n < records && offset + record_size <= journal_size && !found;
       offset += record_size, n++) {
    unsigned char number[4];
    if (!journal.read(number, 4, offset)) break;
    if (big_endian(number, 4) == 1)
      found = journal.read(first_page.data(), page_size, offset + 4);
  }
  if (!found)
    return "it holds no copy of the store's first page, so it cannot be "
           "told to belong to this store";
  if (!store.read(store_page.data(), page_size, 0))
    return "";  // SQLite will meet the same trouble and say so
  std::string theirs = identity_in(first_page.data(), page_size);
  std::string ours = identity_in(store_page.data(), page_size);
  if (big_endian(first_page.data() + 68, 4) != kApplicationId)
    return "it was made for a database that is not a record store";
  // A store of a schema version before identities has none to compare.
  bool before_identities =
      big_endian(first_page.data() + 60, 4) < kIdentityVersion;
  if (theirs != ours && !(theirs.empty() && before_identities))
    return "it was made for another store";
  uint32_t was = big_endian(first_page.data() + 24, 4);
  uint32_t now = big_endian(store_page.data() + 24, 4);
  if (now != was && now != was + 1)
    return "it was made for another state of this store (" +
           std::to_string(was) + " commits, the file " + std::to_string(now) +
           "), as when the store was put back from a copy";
  return "";
}

int guarded_open(sqlite3_vfs *, const char *name, sqlite3_file *file,
                 int flags, int *out_flags) {
  // A main journal opened without being created is about to be played back.
  if (name != nullptr && (flags & SQLITE_OPEN_MAIN_JOURNAL) != 0 &&
      (flags & SQLITE_OPEN_CREATE) == 0) {
    std::string problem = check_journal(name);
    if (!problem.empty()) {
      file->pMethods = nullptr;
      std::snprintf(journal_refusal, kRefusalSize,
                    "the journal %s was not played back into it: %s", name,
                    problem.c_str());
      return SQLITE_CANTOPEN;
    }
  }
  sqlite3_vfs *base = base_vfs();
  if (static_cast<size_t>(base->szOsFile) > write_back_offset())
    return SQLITE_CANTOPEN;
  int rc = base->xOpen(base, name, file, flags, out_flags);
  if (rc != SQLITE_OK) return rc;
  bool made_journal = name != nullptr &&
                      (flags & SQLITE_OPEN_MAIN_JOURNAL) != 0 &&
                      (flags & SQLITE_OPEN_CREATE) != 0;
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
  WriteBack &write_back = *new (&write_back_of(file)) WriteBack;
  // Only the system's own methods are watched: a VFS that a test puts in
  // front may change its methods as it likes.
  if (std::strcmp(base->zName, system_vfs_name()) == 0 && watch(file) && made_journal)
    write_back.begin(name);
  return rc;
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
    registered = sqlite3_vfs_register(&guard, 0) == SQLITE_OK;
  });
  return registered ? guard.zName : nullptr;
}

bool take_read_failure() {
  bool failed = read_failed;
  read_failed = false;
  return failed;
}

void note_read_failure() { read_failed = true; }

std::string take_journal_refusal() {
  std::string refusal = journal_refusal;
  journal_refusal[0] = '\0';
  return refusal;
}

}  // namespace record_store
