// The SQLite engine: a store in one database file, a session being one
// transaction on its own connection that holds the file's write lock.  The
// file's life is SqliteFile's (sqlite_file.h), the way of a writer's
// records into the tables WritePipeline's (write_pipeline.h); the reads of
// counts and walks are here.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine.h"
#include "padded_copy.h"
#include "read_snapshot.h"
#include "session_history.h"
#include "sqlite_file.h"
#include "statements.h"
#include "write_pipeline.h"

namespace record_store {
namespace {

// A fixed-width blob column.
void copy_blob(sqlite3_stmt *query, int column, char *out, size_t width) {
  const void *bytes = sqlite3_column_blob(query, column);
  copy_padded(bytes, static_cast<size_t>(sqlite3_column_bytes(query, column)),
              out, width);
}

// The item of a row of items_after or item_by_number.
void take_item(sqlite3_stmt *query, uint32_t group, std::vector<Visited> &out) {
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

int count_rows(sqlite3_stmt *query, int64_t *count) {
  if (count == nullptr) return SQLITE_OK;
  StatementUse use(query);
  int rc = sqlite3_step(query);
  if (rc != SQLITE_ROW) return rc;
  *count = sqlite3_column_int64(query, 0);
  return SQLITE_OK;
}

class SqliteEngine final : public Engine {
 public:
  explicit SqliteEngine(const EngineRequest &request)
      : file_(request), pipeline_(file_) {}

  bool open(std::string &identity, std::string &problem) {
    if (!file_.open(identity, problem)) return false;
    int rc = pipeline_.start();
    if (rc != SQLITE_OK) return file_.refuse_database(rc);
    history_ = std::make_unique<SessionHistory>(file_.db());
    file_.opened();
    return true;
  }

  int find_group(const char *code, uint32_t &id, bool &found) override {
    return pipeline_.find_group(code, id, found);
  }
  int group_exists(uint32_t id, bool &exists) override {
    return pipeline_.group_exists(id, exists);
  }
  int insert_group(const GroupDraft &group, uint32_t &id) override {
    return pipeline_.insert_group(group, id);
  }
  int highest_group(int64_t &id) override {
    return pipeline_.highest_group(id);
  }
  int has_item(uint32_t group, int32_t number, bool &present) override {
    return pipeline_.has_item(group, number, present);
  }
  int has_added_item(uint32_t group, int32_t number, bool &present) override {
    return pipeline_.has_added_item(group, number, present);
  }
  int add_missing_item(const ItemDraft &item) override {
    return pipeline_.add_missing_item(item);
  }
  int insert_item(const ItemDraft &item) override {
    return pipeline_.insert_item(item);
  }

  int count(int64_t *groups, int64_t *items) override {
    int rc = pipeline_.flush();
    if (rc != SQLITE_OK) return rc;
    const Statements &statements = file_.statements();
    return in_read_snapshot(file_.db(), statements, file_.reader(), [&] {
      int counted = count_rows(statements.count_groups, groups);
      return counted == SQLITE_OK ? count_rows(statements.count_items, items)
                                  : counted;
    });
  }

  // A reader holds the file's read lock for one batch only, never while a
  // visitor runs; each batch checks that no other connection has committed
  // since the first.  Holding the lock for the whole walk instead would keep
  // every writer from committing until the slowest visitor is done.
  int in_walk_snapshot(int64_t &walk,
                       const std::function<int()> &read) override {
    int rc = pipeline_.flush();
    if (rc != SQLITE_OK) return rc;
    return in_read_snapshot(file_.db(), file_.statements(), file_.reader(), [&] {
      if (file_.reader()) {
        int checked = check_unchanged(walk);
        if (checked != SQLITE_OK) return checked;
      }
      return read();
    });
  }

  int next_group(int64_t after, record_store_group &group,
                 bool &found) override {
    return read_group(file_.statements().next_group, after, group, found);
  }

  int items_after(uint32_t group, int64_t after, int room,
                  std::vector<Visited> &out) override {
    return read_items(file_.statements().items_after, group, after, room, out);
  }

  int keep_history(const RunHistory &run) override {
    // A session that added nothing is recorded too, so it is marked now
    // if it has not been.
    int rc = pipeline_.flush();
    if (rc == SQLITE_OK) rc = file_.mark_before_change();
    if (rc == SQLITE_OK) rc = history_->record(run);
    return rc;
  }

  int sessions_before(int64_t before, int room,
                      std::vector<HistoryEntry> &out) override {
    return history_->sessions_before(before, room, out);
  }

  // A file from before history holds only records of no session.
  int next_group_of(int64_t serial, int64_t after, record_store_group &group,
                    bool &found) override {
    int rc = SQLITE_OK;
    if (history_->present(rc))
      return read_group(history_->groups_of(serial), after, group, found);
    found = false;
    if (rc != SQLITE_OK) return rc;
    return serial == 0 ? next_group(after, group, found) : kDone;
  }

  int items_of_after(int64_t serial, uint32_t group, int64_t after, int room,
                     std::vector<Visited> &out) override {
    int rc = SQLITE_OK;
    if (history_->present(rc))
      return read_items(history_->items_of(serial), group, after, room, out);
    if (rc != SQLITE_OK) return rc;
    return serial == 0 ? items_after(group, after, room, out) : kDone;
  }

  // One search each: a few items of a group cost a few searches, however
  // large the group.
  int items_numbered(uint32_t group, const int32_t *numbers, size_t count,
                     std::vector<Visited> &out) override {
    sqlite3_stmt *query = file_.statements().item_by_number;
    for (size_t i = 0; i < count; i++) {
      StatementUse use(query);
      sqlite3_bind_int64(query, 1, group);
      sqlite3_bind_int(query, 2, numbers[i]);
      int rc = sqlite3_step(query);
      if (rc == SQLITE_ROW)
        take_item(query, group, out);
      else if (rc != SQLITE_DONE)
        return rc;
    }
    return kDone;
  }

  int32_t commit() override {
    // A batch may still be going in: the reading is stopped once it is.
    int rc = pipeline_.flush();
    pipeline_.end();
    return file_.commit(rc, pipeline_.take_read_failure());
  }

  void roll_back() override {
    pipeline_.end();
    file_.roll_back();
  }

  bool commit_tried() const override { return file_.commit_tried(); }

  std::string reason(int rc) override {
    return file_.reason(rc, pipeline_.take_read_failure());
  }

 private:
  // query: ?1 after this id -> id, code, text of the next group.
  static int read_group(sqlite3_stmt *query, int64_t after,
                        record_store_group &group, bool &found) {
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

  // query: ?1 group, ?2 after this number, ?3 at most -> the item columns
  // of take_item.
  static int read_items(sqlite3_stmt *query, uint32_t group, int64_t after,
                        int room, std::vector<Visited> &out) {
    StatementUse use(query);
    sqlite3_bind_int64(query, 1, group);
    sqlite3_bind_int64(query, 2, after);
    sqlite3_bind_int(query, 3, room);
    int rc;
    while ((rc = sqlite3_step(query)) == SQLITE_ROW)
      take_item(query, group, out);
    return rc == SQLITE_DONE ? kDone : rc;
  }

  int check_unchanged(int64_t &walk) {
    sqlite3_stmt *query = file_.statements().data_version;
    StatementUse use(query);
    int rc = sqlite3_step(query);
    if (rc != SQLITE_ROW) return rc;
    int64_t version = sqlite3_column_int64(query, 0);
    if (walk >= 0 && version != walk) return kOvertaken;
    walk = version;
    return SQLITE_OK;
  }

  // The pipeline ends before the file closes.
  SqliteFile file_;
  WritePipeline pipeline_;
  std::unique_ptr<SessionHistory> history_;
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
