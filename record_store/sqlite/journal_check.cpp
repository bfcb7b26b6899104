#include "journal_check.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "schema.h"
#include "system_files.h"

namespace record_store {
namespace {

constexpr unsigned char kJournalMagic[8] = {0xd9, 0xd5, 0x05, 0xf9,
                                            0x20, 0xa1, 0x63, 0xd7};
constexpr int kJournalHeaderSize = 28;
constexpr int kFileHeaderSize = 100;
constexpr const char kJournalSuffix[] = "-journal";

uint32_t big_endian(const unsigned char *bytes, int width) {
  uint32_t value = 0;
  for (int i = 0; i < width; i++) value = value << 8 | bytes[i];
  return value;
}

uint32_t page_size_field(const unsigned char *header) {
  uint32_t size = big_endian(header + 16, 2);
  return size == 1 ? 65536 : size;
}

bool begins_unmarked(const unsigned char *header) {
  static const unsigned char zeros[sizeof kJournalMagic] = {};
  return std::memcmp(header, zeros, sizeof zeros) == 0;
}

bool power_of_two_within(uint32_t value, uint32_t least, uint32_t most) {
  return value >= least && value <= most && (value & (value - 1)) == 0;
}

// The VFS behind the guard: the default one, as it is at the time.
sqlite3_vfs *base_vfs() { return sqlite3_vfs_find(nullptr); }

// A file opened through the system's VFS, so that closing it never drops a
// lock that a connection of this process holds on the same file.
class PlainFile {
 public:
  bool open(const std::string &name, int kind) {
    sqlite3_vfs *system_vfs = base_vfs();
    file_.reset(static_cast<sqlite3_file *>(
        ::operator new(static_cast<size_t>(system_vfs->szOsFile))));
    std::memset(file_.get(), 0, static_cast<size_t>(system_vfs->szOsFile));
    int out = 0;
    opened_ = system_vfs->xOpen(system_vfs, name.c_str(), file_.get(),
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

using Page = std::vector<unsigned char>;

// What the check reads: the store and its journal, each page of the
// journal found by its number.
class JournalCheck {
 public:
  explicit JournalCheck(const std::string &journal_name)
      : journal_name_(journal_name),
        store_name_(journal_name.substr(
            0, journal_name.size() - (sizeof kJournalSuffix - 1))) {}

  std::string problem() {
    if (!journal_.open(journal_name_, SQLITE_OPEN_MAIN_JOURNAL) ||
        !store_.open(store_name_, SQLITE_OPEN_MAIN_DB))
      return cannot_tell();
    journal_size_ = journal_.size();
    store_size_ = store_.size();
    if (journal_size_ < 0 || store_size_ < 0) return cannot_tell();
    if (journal_size_ == 0) return "";  // SQLite leaves an empty one be
    unsigned char header[kJournalHeaderSize] = {};
    if (journal_size_ < kJournalHeaderSize)
      return "it is " + std::to_string(journal_size_) +
             " bytes long, shorter than a journal's header, so what it "
             "would undo cannot be told";
    if (!journal_.read(header, kJournalHeaderSize, 0)) return cannot_tell();
    // Not yet synced, or finished with: SQLite writes a journal's mark
    // only once what it counts is on disk, and plays back none without.
    if (begins_unmarked(header)) return "";
    if (std::memcmp(header, kJournalMagic, sizeof kJournalMagic) != 0)
      return "it is not a journal (it does not begin as one)";
    nonce_ = big_endian(header + 12, 4);
    uint32_t original_pages = big_endian(header + 16, 4);
    sector_ = big_endian(header + 20, 4);
    page_size_ = big_endian(header + 24, 4);
    if (!power_of_two_within(page_size_, 512, 65536) ||
        !power_of_two_within(sector_, 32, 65536))
      return "its header is damaged";

    if (store_size_ >= kFileHeaderSize &&
        !store_.read(file_header_, kFileHeaderSize, 0))
      return cannot_tell();
    uint32_t commits =
        store_size_ >= kFileHeaderSize ? big_endian(file_header_ + 24, 4) : 0;
    if (original_pages == 0) {
      // Playing it back empties the file: no store, as before it was made.
      if (commits <= 1) return "";
      return "it is the journal of the transaction that made the store, and "
             "would empty it, but the store has had " +
             std::to_string(commits) + " commits since";
    }
    if (store_size_ < kFileHeaderSize) return "";
    uint32_t store_page_size = page_size_field(file_header_);
    if (page_size_ != store_page_size)
      return "its pages are " + std::to_string(page_size_) +
             " bytes, the store's " + std::to_string(store_page_size);

    std::string whole = read_records();
    if (!whole.empty()) return whole;
    if (records_ == 0) {
      // Nothing of the session reached the file before its journal held a
      // page: playing it back only sets the store's length.
      if (static_cast<int64_t>(original_pages) * page_size_ == store_size_)
        return "";
      return "it would cut the store to " + std::to_string(original_pages) +
             " pages";
    }
    return check_state();
  }

 // Whether a read failed, so that whether it may be played back could not
 // be told.
 bool unreadable() const { return unreadable_; }

 private:
  std::string cannot_tell() {
    unreadable_ = true;
    return "";
  }

  int64_t record_size() const { return 4 + int64_t{page_size_} + 4; }

  // Checks that every record the headers count is there and sound, and
  // notes where each page is.
  std::string read_records() {
    Page page(page_size_);
    unsigned char header[kJournalHeaderSize];
    int64_t offset = 0;
    for (int segment = 0;; segment++) {
      if (offset + kJournalHeaderSize > journal_size_) break;
      if (!journal_.read(header, kJournalHeaderSize, offset))
        return cannot_tell();
      if (std::memcmp(header, kJournalMagic, sizeof kJournalMagic) != 0)
        break;  // where SQLite stops too
      uint32_t records = big_endian(header + 8, 4);
      uint32_t nonce = big_endian(header + 12, 4);
      int64_t at = offset + sector_;
      // Written without syncs, by another program: the records fill the
      // rest of the file, and end where one fails its checksum, as SQLite
      // reads them.  Such a writer promises nothing after a crash.
      bool unsynced = records == 0xffffffff;
      if (unsynced)
        records = static_cast<uint32_t>(
            std::max<int64_t>(0, journal_size_ - at) / record_size());
      for (uint32_t r = 0; r < records; r++, at += record_size()) {
        if (at + record_size() > journal_size_)
          return "it is cut short: its header counts " +
                 std::to_string(records) + " pages, but it holds only " +
                 std::to_string(r) + " of them";
        unsigned char number[4], sum[4];
        if (!journal_.read(number, 4, at) ||
            !journal_.read(page.data(), page_size_, at + 4) ||
            !journal_.read(sum, 4, at + 4 + page_size_))
          return cannot_tell();
        uint32_t page_number = big_endian(number, 4);
        bool sound = page_number != 0 &&
                     big_endian(sum, 4) == checksum(nonce, page.data());
        if (!sound && unsynced) return "";
        if (!sound)
          return "its page " + std::to_string(records_ + 1) +
                 " is damaged (it fails its checksum)";
        pages_.emplace(page_number, at + 4);
        records_++;
      }
      int64_t next = (at + sector_ - 1) / sector_ * sector_;
      offset = next > offset ? next : offset + sector_;
    }
    return "";
  }

  uint32_t checksum(uint32_t nonce, const unsigned char *page) const {
    uint32_t sum = nonce;
    for (int64_t i = int64_t{page_size_} - 200; i > 0; i -= 200) sum += page[i];
    return sum;
  }

  bool journal_page(uint32_t number, Page &page) {
    auto found = pages_.find(number);
    page.resize(page_size_);
    return found != pages_.end() &&
           journal_.read(page.data(), page_size_, found->second);
  }

  bool store_page(uint32_t number, Page &page) {
    page.resize(page_size_);
    int64_t at = int64_t{number - 1} * page_size_;
    return number > 0 && at + page_size_ <= store_size_ &&
           store_.read(page.data(), page_size_, at);
  }

  // Whether the journal was made for the state the file is in.
  std::string check_state() {
    Page theirs, ours;
    if (pages_.count(1) == 0)
      return "it holds no copy of the store's first page, so it cannot be "
             "told to belong to this store";
    if (!journal_page(1, theirs) || !store_page(1, ours)) return cannot_tell();
    if (big_endian(theirs.data() + 68, 4) != kApplicationId)
      return "it was made for a database that is not a record store";
    std::string identity = identity_in(theirs.data(), page_size_);
    // A store of a schema version before identities has none to compare,
    // nor the table that carries the stamps.
    bool before_identities =
        big_endian(theirs.data() + 60, 4) < kIdentityVersion;
    if (identity != identity_in(ours.data(), page_size_) &&
        !(identity.empty() && before_identities))
      return "it was made for another store";
    uint32_t was = big_endian(theirs.data() + 24, 4);
    uint32_t now = big_endian(ours.data() + 24, 4);
    // Nothing of a session reaches the header before its commit, which
    // counts itself there, and stamps it unless made by another program.
    uint32_t cookie = big_endian(theirs.data() + 40, 4);
    uint32_t file_cookie = big_endian(ours.data() + 40, 4);
    bool upgrading = big_endian(theirs.data() + 60, 4) < kSchemaVersion;
    if (now == was ||
        (now == was + 1 &&
         (upgrading || file_cookie == schema_stamp(nonce_) ||
          file_cookie == cookie || file_cookie == cookie + 1)))
      return "";
    return "it was made for another state of this store (" +
           std::to_string(was) + " commits, the file " + std::to_string(now) +
           "), as when the store was put back from a copy or an old journal "
           "was put back beside it";
  }

  std::string journal_name_, store_name_;
  PlainFile journal_, store_;
  int64_t journal_size_ = 0, store_size_ = 0;
  unsigned char file_header_[kFileHeaderSize] = {};
  uint32_t nonce_ = 0, sector_ = 0, page_size_ = 0;
  int64_t records_ = 0;
  bool unreadable_ = false;
  std::unordered_map<uint32_t, int64_t> pages_;  // number -> offset
};

bool ends_with_suffix(const std::string &name) {
  const size_t suffix = sizeof kJournalSuffix - 1;
  return name.size() > suffix &&
         name.compare(name.size() - suffix, suffix, kJournalSuffix) == 0;
}

}  // namespace

std::string check_journal(const std::string &journal_name,
                          bool &unreadable) {
  unreadable = false;
  if (!ends_with_suffix(journal_name)) return "";
  JournalCheck check(journal_name);
  std::string problem = check.problem();
  unreadable = check.unreadable();
  return problem;
}

std::string journal_place_problem(const std::string &journal_name,
                                  bool creating) {
  SystemError error = 0;
  switch (entry_kind(journal_name, error)) {
    case EntryKind::missing: return "";
    case EntryKind::file: break;
    case EntryKind::unreachable:
      return "it cannot be looked at: " + system_reason(error);
    case EntryKind::link: return "it is a symbolic link, not a journal";
    case EntryKind::folder: return "it is a folder, not a journal";
    case EntryKind::fifo: return "it is a FIFO, not a journal";
    case EntryKind::other: return "it is a device or a socket, not a journal";
  }
  if (!may_read(journal_name, error))
    return "it cannot be read (" + system_reason(error) + ")";
  if (creating) {
    // SQLite makes its journal over an empty file, or one it has finished
    // with; anything else would be written over.  A file that cannot be
    // read now is left to SQLite, which says so.
    PlainFile journal;
    unsigned char first[sizeof kJournalMagic] = {};
    if (!journal.open(journal_name, SQLITE_OPEN_MAIN_JOURNAL) ||
        journal.size() == 0 || !journal.read(first, sizeof first, 0) ||
        std::memcmp(first, kJournalMagic, sizeof first) == 0 ||
        begins_unmarked(first))
      return "";
    return "it is not a journal (it does not begin as one)";
  }
  if (!may_write(journal_name, error))
    return "it cannot be written (" + system_reason(error) +
           "), so what it holds cannot be undone";
  return "";
}

uint32_t schema_stamp(uint32_t nonce) {
  // Never 0, which SQLite takes for a file without a schema, and never
  // negative, which is how PRAGMA would show it.
  return (nonce & 0x3fffffff) | 0x40000000;
}

bool read_journal_nonce(const std::string &journal_name, uint32_t &nonce) {
  PlainFile journal;
  unsigned char header[kJournalHeaderSize];
  if (!journal.open(journal_name, SQLITE_OPEN_MAIN_JOURNAL) ||
      !journal.read(header, kJournalHeaderSize, 0) ||
      (std::memcmp(header, kJournalMagic, sizeof kJournalMagic) != 0 &&
       !begins_unmarked(header)))
    return false;
  nonce = big_endian(header + 12, 4);
  return true;
}

}  // namespace record_store
