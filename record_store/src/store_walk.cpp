// record_store_visit: every group in the order it was added, each followed
// by its items in order of number.
//
// Records are read a few hundred at a time and handed to the visitors only
// after those reads have ended, so a reader holds the file's read lock for
// one such read, never while a visitor runs, and a visitor may call into the
// store.  The walk resumes after the last group and number it delivered.
//
// Each read of a reader checks that no other connection has committed since
// the walk's first read: every record delivered then comes from one state of
// the store, and a walk that another session's commit overtakes stops with
// RECORD_STORE_OVERTAKEN, saying so, rather than mix two states.  Holding the read lock for the
// whole walk instead would keep every writer from committing until the
// slowest visitor is done.
#include <cstring>
#include <limits>
#include <vector>

#include "failure_text.h"
#include "read_snapshot.h"
#include "record_store_host.h"
#include "session_table.h"

using namespace record_store;

namespace {

constexpr int kRecordsPerRead = 256;

struct Visited {
  bool is_group;
  record_store_group group;
  record_store_item item;
};

// Copies a fixed-width blob column; a shorter one is padded with spaces.
void copy_blob(sqlite3_stmt *query, int column, char *out, size_t width) {
  const void *bytes = sqlite3_column_blob(query, column);
  size_t size = static_cast<size_t>(sqlite3_column_bytes(query, column));
  if (size > width) size = width;
  if (size > 0) std::memcpy(out, bytes, size);
  std::memset(out + size, ' ', width - size);
}

class Walk {
 public:
  explicit Walk(Session &session) : session_(session) {
    records_.reserve(kRecordsPerRead);
  }

  // Reads the next records; an SQLite result code.
  int read_more() {
    records_.clear();
    int rc = flush_items(session_);
    if (rc != SQLITE_OK) return rc;
    return in_read_snapshot(session_, [this] {
      if (session_.reader) {
        int rc = check_unchanged();
        if (rc != SQLITE_OK) return rc;
      }
      while (static_cast<int>(records_.size()) < kRecordsPerRead &&
             !finished_) {
        int rc = in_group_ ? read_items() : read_next_group();
        if (rc != SQLITE_OK) return rc;
      }
      return SQLITE_OK;
    });
  }

  const std::vector<Visited> &records() const { return records_; }
  bool finished() const { return finished_; }
  bool overtaken() const { return overtaken_; }

 private:
  int check_unchanged() {
    sqlite3_stmt *query = session_.statements.data_version;
    StatementUse use(query);
    int rc = sqlite3_step(query);
    if (rc != SQLITE_ROW) return rc;
    int64_t version = sqlite3_column_int64(query, 0);
    if (version_ >= 0 && version != version_) {
      overtaken_ = true;
      return SQLITE_ABORT;
    }
    version_ = version;
    return SQLITE_OK;
  }

  int read_next_group() {
    sqlite3_stmt *query = session_.statements.next_group;
    StatementUse use(query);
    sqlite3_bind_int64(query, 1, group_);
    int rc = sqlite3_step(query);
    if (rc == SQLITE_DONE) {
      finished_ = true;
      return SQLITE_OK;
    }
    if (rc != SQLITE_ROW) return rc;
    Visited &visited = records_.emplace_back();
    visited.is_group = true;
    group_ = sqlite3_column_int64(query, 0);
    visited.group.id = static_cast<uint32_t>(group_);
    copy_blob(query, 1, visited.group.code, RECORD_STORE_CODE_WIDTH);
    copy_blob(query, 2, visited.group.text, RECORD_STORE_TEXT_WIDTH);
    in_group_ = true;
    number_ = std::numeric_limits<int64_t>::min();
    return SQLITE_OK;
  }

  int read_items() {
    sqlite3_stmt *query = session_.statements.items_after;
    StatementUse use(query);
    int room = kRecordsPerRead - static_cast<int>(records_.size());
    sqlite3_bind_int64(query, 1, group_);
    sqlite3_bind_int64(query, 2, number_);
    sqlite3_bind_int(query, 3, room);
    int rows = 0, rc;
    while ((rc = sqlite3_step(query)) == SQLITE_ROW) {
      Visited &visited = records_.emplace_back();
      visited.is_group = false;
      record_store_item &item = visited.item;
      item.group = static_cast<uint32_t>(group_);
      number_ = sqlite3_column_int64(query, 0);
      item.number = static_cast<int32_t>(number_);
      copy_blob(query, 1, item.text, RECORD_STORE_TEXT_WIDTH);
      item.type = sqlite3_column_int(query, 2);
      // NULL, for a value the type gives no meaning, reads as 0.
      for (int slot = 0; slot < RECORD_STORE_VALUE_COUNT; slot++)
        item.values[slot] = sqlite3_column_int(query, 3 + slot);
      rows++;
    }
    if (rc != SQLITE_DONE) return rc;
    if (rows < room) in_group_ = false;
    return SQLITE_OK;
  }

  Session &session_;
  std::vector<Visited> records_;
  int64_t group_ = 0;   // the last group delivered
  int64_t number_ = 0;  // the last number delivered in it
  bool in_group_ = false;
  bool finished_ = false;
  int64_t version_ = -1;  // the store's data version at the first read
  bool overtaken_ = false;
};

}  // namespace

extern "C" int32_t record_store_visit(uint32_t handle,
                                      record_store_group_visitor on_group,
                                      record_store_item_visitor on_item,
                                      void *context) {
  Session *session = find_session(handle);
  if (session == nullptr) return RECORD_STORE_BAD_HANDLE;
  if (session->failed) return RECORD_STORE_FAILED;
  Walk walk(*session);
  do {
    if (session->failed) return RECORD_STORE_FAILED;
    int rc = walk.read_more();
    if (walk.overtaken()) {
      set_last_error(session->path,
                     "another program committed a session while the store "
                     "was being read, so what was read is not one state of "
                     "the store; read it again");
      return RECORD_STORE_OVERTAKEN;
    }
    if (rc != SQLITE_OK) return fail_read(*session, rc);
    for (const Visited &visited : walk.records()) {
      int stop = visited.is_group
                     ? (on_group != nullptr ? on_group(context, &visited.group)
                                            : 0)
                     : (on_item != nullptr ? on_item(context, &visited.item) : 0);
      if (stop != 0) return stop;
      // A visitor may have closed the session it walks.
      if (find_session(handle) != session) return RECORD_STORE_BAD_HANDLE;
    }
  } while (!walk.finished());
  return RECORD_STORE_OK;
}
