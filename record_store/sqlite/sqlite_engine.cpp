// The SQLite engine: a store in one database file, a session being one
// transaction on its own connection that holds the file's write lock.
#include <sys/stat.h>

#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "engine.h"
#include "failure_text.h"
#include "file_checks.h"
#include "item_batch.h"
#include "number_cursor.h"
#include "read_snapshot.h"
#include "schema.h"
#include "settings.h"
#include "statements.h"

namespace record_store {
namespace {

// 8 MiB of pages: memory stays flat however long the script.  A session
// that changes more writes some pages into the file before it commits; the
// journal still undoes them if it never does.
constexpr const char *kWriterCacheSize = "PRAGMA cache_size = -8192";

// Larger pages than SQLite's 4 KiB: fewer of them to split and write, about
// a tenth less work for every item a session adds.
constexpr const char *kNewFilePageSize = "PRAGMA page_size = 16384";

// Copies a fixed-width blob column; a shorter one is padded with spaces.
void copy_blob(sqlite3_stmt *query, int column, char *out, size_t width) {
  const void *bytes = sqlite3_column_blob(query, column);
  size_t size = static_cast<size_t>(sqlite3_column_bytes(query, column));
  if (size > width) size = width;
  if (size > 0) std::memcpy(out, bytes, size);
  std::memset(out + size, ' ', width - size);
}

class SqliteEngine final : public Engine {
 public:
  SqliteEngine(const EngineRequest &request)
      : file_(store_file(request.name.c_str())),
        reader_(request.reader),
        wait_ms_(request.wait_ms) {}

  ~SqliteEngine() override {
    numbers_.stop();
    finalize_statements(statements_);
    sqlite3_close_v2(db_);
  }

  // Opens the store; false with problem set.
  bool open(std::string &identity, std::string &problem) {
    problem_ = &problem;
    identity_ = &identity;
    if (!check_store_path(file_.shown, !reader_, problem)) return false;
    if (!connect()) return false;
    if (reader_ ? !check_reader() : !begin_writer()) return false;
    int rc = prepare_statements(db_, statements_);
    if (rc != SQLITE_OK) return refuse_database(rc);
    numbers_.attach(statements_.numbers_from);
    batch_.attach(statements_.insert_item, statements_.insert_items);
    return true;
  }

  int find_group(const char *code, uint32_t &id, bool &found) override {
    sqlite3_stmt *query = statements_.group_by_code;
    StatementUse use(query);
    sqlite3_bind_blob(query, 1, code, RECORD_STORE_CODE_WIDTH, SQLITE_STATIC);
    int rc = sqlite3_step(query);
    found = rc == SQLITE_ROW;
    if (rc == SQLITE_DONE) return kDone;
    if (rc != SQLITE_ROW) return rc;
    id = static_cast<uint32_t>(sqlite3_column_int64(query, 0));
    return kDone;
  }

  int group_exists(uint32_t id, bool &exists) override {
    sqlite3_stmt *query = statements_.group_by_id;
    StatementUse use(query);
    sqlite3_bind_int64(query, 1, id);
    int rc = sqlite3_step(query);
    exists = rc == SQLITE_ROW;
    return rc == SQLITE_ROW || rc == SQLITE_DONE ? kDone : rc;
  }

  int insert_group(const GroupDraft &group, uint32_t &id) override {
    sqlite3_stmt *insert = statements_.insert_group;
    StatementUse use(insert);
    sqlite3_bind_blob(insert, 1, group.code, RECORD_STORE_CODE_WIDTH,
                      SQLITE_STATIC);
    sqlite3_bind_blob(insert, 2, group.text, RECORD_STORE_TEXT_WIDTH,
                      SQLITE_STATIC);
    int rc = sqlite3_step(insert);
    if (rc == SQLITE_CONSTRAINT_UNIQUE) return kDuplicate;
    if (rc != SQLITE_DONE) return rc;
    id = static_cast<uint32_t>(sqlite3_last_insert_rowid(db_));
    return kDone;
  }

  int highest_group(int64_t &id) override {
    sqlite3_stmt *query = statements_.highest_group;
    StatementUse use(query);
    int rc = sqlite3_step(query);
    if (rc != SQLITE_ROW) return rc;
    id = sqlite3_column_int64(query, 0);
    return kDone;
  }

  int has_item(uint32_t group, int32_t number, bool &present) override {
    int rc = flush_items();
    if (rc == SQLITE_OK) rc = numbers_.find(group, number, present);
    return rc;
  }

  int add_missing_item(const ItemDraft &item) override {
    // The cursor reads the table as it was; the batch is about to change it.
    numbers_.stop();
    return batch_.add(item);
  }

  int insert_item(const ItemDraft &item) override {
    numbers_.stop();
    // It may be there already: straight in, and let the table say.
    int rc = flush_items();
    if (rc != SQLITE_OK) return rc;
    sqlite3_stmt *insert = statements_.insert_item;
    bind_item(insert, 1, item);
    StatementUse use(insert);
    rc = sqlite3_step(insert);
    if (rc == SQLITE_CONSTRAINT_PRIMARYKEY) return kDuplicate;
    return rc == SQLITE_DONE ? kDone : rc;
  }

  int count(int64_t *groups, int64_t *items) override {
    return in_snapshot([&] {
      int counted = count_rows(statements_.count_groups, groups);
      return counted == SQLITE_OK ? count_rows(statements_.count_items, items)
                                  : counted;
    });
  }

  int in_snapshot(const std::function<int()> &read) override {
    int rc = flush_items();
    if (rc != SQLITE_OK) return rc;
    return in_read_snapshot(db_, statements_, reader_, read);
  }

  int next_group(int64_t after, record_store_group &group,
                 bool &found) override {
    sqlite3_stmt *query = statements_.next_group;
    StatementUse use(query);
    sqlite3_bind_int64(query, 1, after);
    int rc = sqlite3_step(query);
    found = rc == SQLITE_ROW;
    if (rc == SQLITE_DONE) return kDone;
    if (rc != SQLITE_ROW) return rc;
    group.id = static_cast<uint32_t>(sqlite3_column_int64(query, 0));
    copy_blob(query, 1, group.code, RECORD_STORE_CODE_WIDTH);
    copy_blob(query, 2, group.text, RECORD_STORE_TEXT_WIDTH);
    return kDone;
  }

  int items_after(uint32_t group, int64_t after, int room,
                  std::vector<Visited> &out) override {
    sqlite3_stmt *query = statements_.items_after;
    StatementUse use(query);
    sqlite3_bind_int64(query, 1, group);
    sqlite3_bind_int64(query, 2, after);
    sqlite3_bind_int(query, 3, room);
    int rc;
    while ((rc = sqlite3_step(query)) == SQLITE_ROW) {
      Visited &visited = out.emplace_back();
      visited.is_group = false;
      record_store_item &item = visited.item;
      item.group = group;
      item.number = static_cast<int32_t>(sqlite3_column_int64(query, 0));
      copy_blob(query, 1, item.text, RECORD_STORE_TEXT_WIDTH);
      item.type = sqlite3_column_int(query, 2);
      // NULL, for a value the type gives no meaning, reads as 0.
      for (int slot = 0; slot < RECORD_STORE_VALUE_COUNT; slot++)
        item.values[slot] = sqlite3_column_int(query, 3 + slot);
    }
    return rc == SQLITE_DONE ? kDone : rc;
  }

  int commit() override {
    numbers_.stop();
    int rc = flush_items();
    if (rc == SQLITE_OK) rc = run_once(db_, "COMMIT");
    return rc;
  }

  void roll_back() override {
    numbers_.stop();
    run_once(db_, "ROLLBACK");
  }

  std::string reason(int rc) override {
    return database_reason(db_, rc, wait_ms_);
  }

 private:
  static int count_rows(sqlite3_stmt *query, int64_t *count) {
    if (count == nullptr) return SQLITE_OK;
    StatementUse use(query);
    int rc = sqlite3_step(query);
    if (rc != SQLITE_ROW) return rc;
    *count = sqlite3_column_int64(query, 0);
    return SQLITE_OK;
  }

  // Puts the saved items still in the batch into the table; call before
  // anything reads the items table.
  int flush_items() {
    if (batch_.empty()) return SQLITE_OK;
    numbers_.stop();
    return batch_.flush();
  }

  bool refuse(const std::string &reason) {
    *problem_ = reason;
    return false;
  }

  bool refuse_database(int rc) {
    return refuse(database_reason(db_, rc, wait_ms_));
  }

  bool connect() {
    int flags = reader_ ? SQLITE_OPEN_READONLY
                                 : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    // Each connection is used by one thread at a time (one handle, calls
    // never overlapping), so SQLite's own locking of it is not needed.
    flags |= SQLITE_OPEN_NOMUTEX;
    int rc = sqlite3_open_v2(file_.for_open.c_str(), &db_, flags,
                             nullptr);
    if (rc != SQLITE_OK) return refuse_database(rc);
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, wait_ms_);
    return true;
  }

  int read_schema(FileSchema &schema) {
    int rc = run_once(db_, "BEGIN");
    if (rc == SQLITE_OK) rc = read_file_schema(db_, schema);
    run_once(db_, "COMMIT");
    return rc;
  }

  // Plays back the journal of a session cut off in its commit, which SQLite
  // does only on a connection that may write, and before anyone may read.
  int undo_cut_off_session() {
    sqlite3 *db = nullptr;
    int rc = sqlite3_open_v2(file_.for_open.c_str(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    if (rc == SQLITE_OK) {
      sqlite3_busy_timeout(db, wait_ms_);
      rc = run_once(db, "SELECT count(*) FROM sqlite_schema");
    }
    sqlite3_close_v2(db);
    return rc;
  }

  bool check_reader() {
    FileSchema schema{};
    int rc = read_schema(schema);
    if (rc == SQLITE_READONLY_ROLLBACK && undo_cut_off_session() == SQLITE_OK)
      rc = read_schema(schema);
    if (rc != SQLITE_OK) return refuse_database(rc);
    if (schema.kind == FileKind::empty)
      return refuse("not a record store yet: the file is empty");
    return check_kind(schema);
  }

  bool begin_writer() {
    sqlite3 *db = db_;
    if (sqlite3_db_readonly(db, "main") == 1)
      return refuse("the file cannot be written (it is read-only)");
    // Waiting for our own session would only run out the wait bound.
    struct stat info;
    if (stat(file_.shown.c_str(), &info) == 0) {
      *identity_ = "sqlite:" + std::to_string(info.st_dev) + ":" +
                   std::to_string(info.st_ino);
      if (has_session_on(*identity_))
        return refuse("this process has a session open on this store already");
    }
    std::string folder = folder_of(file_.shown), problem;
    if (!check_free_space(folder, problem)) return refuse(problem);

    // Only a new file takes the page size; an existing one keeps its own.
    // The cache size comes after it, as SQLite turns it into a number of
    // pages of the size in force at the time.
    int rc = run_once(db, kNewFilePageSize);
    if (rc == SQLITE_OK) rc = run_once(db, kWriterCacheSize);
    // EXTRA, not just FULL: the journal's deletion is what commits, and only
    // EXTRA syncs the folder after it, so a commit survives a power cut.
    if (rc == SQLITE_OK) rc = run_once(db, "PRAGMA synchronous = EXTRA");
    // The write lock from now until store_close: sessions of different
    // processes queue here, within the wait bound.
    if (rc == SQLITE_OK) rc = run_once(db, "BEGIN IMMEDIATE");
    FileSchema schema{};
    if (rc == SQLITE_OK) rc = read_file_schema(db, schema);
    if (rc != SQLITE_OK) return refuse_database(rc);
    // An older store is brought up to date by the session that first writes
    // it, and only if that session is kept: a discarded or failed one leaves
    // the file as it was.
    if (schema.kind == FileKind::older) {
      rc = upgrade_schema(db, schema.version);
      return rc == SQLITE_OK || refuse_database(rc);
    }
    if (schema.kind != FileKind::empty) return check_kind(schema);

    // A new store gets its tables in a transaction of their own, so that a
    // full disk or unwritable place shows here rather than at store_close.
    rc = create_schema(db);
    if (rc == SQLITE_OK) rc = run_once(db, "COMMIT");
    if (rc != SQLITE_OK) {
      run_once(db, "ROLLBACK");
      return refuse(database_reason(db, rc, wait_ms_) +
                    "; the store could not be created");
    }
    if (int error = sync_folder(folder))
      return refuse("the store could not be created: " + system_reason(error));
    rc = run_once(db, "BEGIN IMMEDIATE");
    if (rc != SQLITE_OK) return refuse_database(rc);
    return true;
  }

  bool check_kind(const FileSchema &schema) {
    switch (schema.kind) {
      case FileKind::store:
      case FileKind::older: return true;
      case FileKind::foreign:
        return refuse("not a record store: it is a database of another kind");
      case FileKind::newer:
        return refuse("the store was made by a newer version of this program "
                      "(schema version " + std::to_string(schema.version) +
                      "; this one knows up to " +
                      std::to_string(kSchemaVersion) + ")");
      case FileKind::unknown:
        return refuse("not a record store: it has the unknown schema version " +
                      std::to_string(schema.version));
      case FileKind::cut_short:
        return refuse("the store is damaged: the file is shorter than it "
                      "says it is, so part of it has been lost");
      case FileKind::empty: break;
    }
    return refuse("not a record store");
  }

  StoreFile file_;
  bool reader_;
  int wait_ms_;
  sqlite3 *db_ = nullptr;
  Statements statements_{};
  NumberCursor numbers_;  // item lookups in the groups that were there
  ItemBatch batch_;       // saved items on their way into the table
  std::string *problem_ = nullptr;
  std::string *identity_ = nullptr;
};

}  // namespace

std::unique_ptr<Engine> open_sqlite_engine(const EngineRequest &request,
                                           std::string &identity,
                                           std::string &problem) {
  auto engine = std::make_unique<SqliteEngine>(request);
  if (!engine->open(identity, problem)) return nullptr;
  return engine;
}

}  // namespace record_store
