// The SQLite engine: a store in one database file, a session being one
// transaction on its own connection that holds the file's write lock.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "commit_outcome.h"
#include "engine.h"
#include "failure_text.h"
#include "file_checks.h"
#include "journal_guard.h"
#include "number_read_ahead.h"
#include "read_snapshot.h"
#include "record_batch.h"
#include "schema.h"
#include "session_worker.h"
#include "settings.h"
#include "statements.h"

namespace record_store {
namespace {

// 8 MiB of pages: memory stays flat however long the script.  A session
// that changes more writes some pages into the file before it commits; the
// journal still undoes them if it never does.
constexpr const char *kWriterCacheSize = "PRAGMA cache_size = -8192";

// Codes of groups kept for answering lookups (see groups_known_): a few
// MiB at most, however many groups a script adds.  A store that holds up
// to kMostReadGroups has their codes read when a session opens: a few
// milliseconds at most.
constexpr size_t kMostKnownCodes = size_t{1} << 16;
constexpr int64_t kMostReadGroups = int64_t{1} << 14;
constexpr int64_t kHighestGroupId = 4294967295;

// Items found already there since a batch got its first item, after which
// it goes in at the next group however few it holds: for a script applied
// again with one item in a hundred new, batches of some 650 items.
constexpr size_t kSparsePassed = size_t{1} << 16;

uint64_t code_key(const char *code) {
  static_assert(RECORD_STORE_CODE_WIDTH == sizeof(uint64_t));
  uint64_t key;
  std::memcpy(&key, code, sizeof key);
  return key;
}

// SQLite's largest pages: fewer of them to split, write and fetch for every
// item a session adds.  Side by side, a million items load a fifth faster
// than with 16 KiB pages, and adding to them scattered costs no more.
constexpr const char *kNewFilePageSize = "PRAGMA page_size = 65536";

// Copies a fixed-width blob column; a shorter one is padded with spaces.
void copy_blob(sqlite3_stmt *query, int column, char *out, size_t width) {
  const void *bytes = sqlite3_column_blob(query, column);
  size_t size = static_cast<size_t>(sqlite3_column_bytes(query, column));
  if (size > width) size = width;
  if (size > 0) std::memcpy(out, bytes, size);
  std::memset(out + size, ' ', width - size);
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

class SqliteEngine final : public Engine {
 public:
  SqliteEngine(const EngineRequest &request)
      : file_(store_file(request.name.c_str())),
        reader_(request.reader),
        wait_ms_(request.wait_ms) {}

  // A store that this open made, and could not finish, is taken away again,
  // before the connection lets go of any lock it holds: there was no file
  // before, and another process that opened it meanwhile finds it gone once
  // it has the lock (still_the_same_file).
  ~SqliteEngine() override {
    if (!opened_ && made_file_) remove_made_file();
    close_connection();
  }

  // Opens the store; false with problem set.
  bool open(std::string &identity, std::string &problem) {
    problem_ = &problem;
    identity_ = &identity;
    take_read_failure();  // forget one from before
    if (!check_store_path(file_.shown, !reader_, problem)) return false;
    if (!connect()) return false;
    if (reader_ ? !check_reader() : !begin_writer()) return false;
    int rc = prepare_statements(db_, statements_);
    if (rc != SQLITE_OK) return refuse_database(rc);
    numbers_.attach(statements_.keys_in_group, statements_.keys_after_group,
                    statements_.item_exists, worker_);
    for (RecordBatch &batch : batches_)
      batch.attach(statements_.insert_items, statements_.insert_numbered_group);
    if (!reader_) {
      int64_t highest = 0;
      rc = highest_group(highest);
      if (rc != SQLITE_OK) return refuse_database(rc);
      next_group_id_ = first_added_id_ = highest + 1;
      if (highest <= kMostReadGroups) {
        rc = read_groups();
        if (rc != SQLITE_OK) return refuse_database(rc);
        groups_known_ = true;
      }
    }
    opened_ = true;
    return true;
  }

  int find_group(const char *code, uint32_t &id, bool &found) override {
    if (groups_known_) {
      auto known = known_codes_.find(code_key(code));
      found = known != known_codes_.end();
      if (found) id = known->second;
      return kDone;
    }
    if (int rc = worker_.wait()) return rc;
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
    // Added groups have the ids from first_added_id_ up, in the order they
    // were added.
    if (groups_known_) {
      exists = id < first_added_id_ ? id < stored_ids_.size() && stored_ids_[id]
                                    : id < next_group_id_;
      return kDone;
    }
    if (int rc = worker_.wait()) return rc;
    sqlite3_stmt *query = statements_.group_by_id;
    StatementUse use(query);
    sqlite3_bind_int64(query, 1, id);
    int rc = sqlite3_step(query);
    exists = rc == SQLITE_ROW;
    return rc == SQLITE_ROW || rc == SQLITE_DONE ? kDone : rc;
  }

  int insert_group(const GroupDraft &group, uint32_t &id) override {
    if (int rc = mark_before_change()) return rc;
    if (groups_known_ && known_codes_.size() < kMostKnownCodes &&
        next_group_id_ <= kHighestGroupId) {
      uint64_t key = code_key(group.code);
      if (known_codes_.count(key) != 0) return kDuplicate;
      if (filling().full())
        if (int rc = hand_off()) return rc;
      id = static_cast<uint32_t>(next_group_id_++);
      known_codes_.emplace(key, id);
      filling().add_group(id, group);
      return kDone;
    }
    if (groups_known_) {
      // From here on the database is asked, and so has to hold every group.
      groups_known_ = false;
      known_codes_.clear();
      stored_ids_.clear();
      if (int rc = flush_items()) return rc;
    } else if (int rc = worker_.wait()) {
      return rc;
    }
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
    if (groups_known_) {
      id = next_group_id_ - 1;
      return kDone;
    }
    if (int rc = worker_.wait()) return rc;
    sqlite3_stmt *query = statements_.highest_group;
    StatementUse use(query);
    int rc = sqlite3_step(query);
    if (rc != SQLITE_ROW) return rc;
    id = sqlite3_column_int64(query, 0);
    return kDone;
  }

  // The batch and the table hold different items.  The table is asked
  // first: a script applied again finds nearly all its items there, and
  // those need no probe of the batch.
  int has_item(uint32_t group, int32_t number, bool &present) override {
    if (int rc = numbers_.find(group, number, present)) return rc;
    if (present)
      passed_ += !filling().empty();
    else
      present = filling().holds(group, number);
    return kDone;
  }

  // Only the items this session saved: none of them is in the table until
  // a batch of its group goes in.
  int has_added_item(uint32_t group, int32_t number, bool &present) override {
    present = filling().holds(group, number);
    if (present || groups_in_table_.count(group) == 0) return kDone;
    return numbers_.find(group, number, present);
  }

  int add_missing_item(const ItemDraft &item) override {
    if (int rc = mark_before_change()) return rc;
    // Room is made when the batch is full, and when another group begins
    // once it is half full: a group's items then go in together, in order,
    // even when the script gave them out of order.  Items that come few
    // among many already there go in sooner, a group at a time all the
    // same: their pages lie apart, so a small batch of them costs no more
    // an item than a large one, and what is still held when the script
    // ends is put in while the session waits.
    RecordBatch &batch = filling();
    if (batch.full() ||
        (batch.last_group() != item.group &&
         (batch.size() >= kBatchRows || passed_ >= kSparsePassed)))
      if (int rc = hand_off()) return rc;
    filling().add(item);
    return kDone;
  }

  int insert_item(const ItemDraft &item) override {
    if (filling().holds(item.group, item.number)) return kDuplicate;
    if (int rc = worker_.wait()) return rc;
    if (int rc = mark_before_change()) return rc;
    // Anything else may be in the table already: straight in, and let the
    // table say.
    numbers_.stop();
    groups_in_table_.insert(item.group);
    sqlite3_stmt *insert = statements_.insert_item;
    bind_item(insert, 1, item);
    StatementUse use(insert);
    int rc = sqlite3_step(insert);
    if (rc == SQLITE_CONSTRAINT_UNIQUE) return kDuplicate;
    return rc == SQLITE_DONE ? kDone : rc;
  }

  int count(int64_t *groups, int64_t *items) override {
    int rc = flush_items();
    if (rc != SQLITE_OK) return rc;
    return in_read_snapshot(db_, statements_, reader_, [&] {
      int counted = count_rows(statements_.count_groups, groups);
      return counted == SQLITE_OK ? count_rows(statements_.count_items, items)
                                  : counted;
    });
  }

  // A reader holds the file's read lock for one batch only, never while a
  // visitor runs; each batch checks that no other connection has committed
  // since the first.  Holding the lock for the whole walk instead would keep
  // every writer from committing until the slowest visitor is done.
  int in_walk_snapshot(int64_t &walk,
                       const std::function<int()> &read) override {
    int rc = flush_items();
    if (rc != SQLITE_OK) return rc;
    return in_read_snapshot(db_, statements_, reader_, [&] {
      if (reader_) {
        int checked = check_unchanged(walk);
        if (checked != SQLITE_OK) return checked;
      }
      return read();
    });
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
    while ((rc = sqlite3_step(query)) == SQLITE_ROW)
      take_item(query, group, out);
    return rc == SQLITE_DONE ? kDone : rc;
  }

  // One search each: a few items of a group cost a few searches, however
  // large the group.
  int items_numbered(uint32_t group, const int32_t *numbers, size_t count,
                     std::vector<Visited> &out) override {
    sqlite3_stmt *query = statements_.item_by_number;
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
    int rc = flush_items();
    numbers_.stop();
    worker_.end();
    bool committing = rc == SQLITE_OK;
    if (committing) rc = run_once(db_, "COMMIT");
    if (rc == SQLITE_OK) return RECORD_STORE_OK;
    if (!committing) remove_made_file();
    return end_failed_commit(rc, committing);
  }

  void roll_back() override {
    worker_.end();
    numbers_.stop();
    remove_made_file();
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

  // The codes and ids of the groups stored; an SQLite result code.
  int read_groups() {
    sqlite3_stmt *query = statements_.all_groups;
    StatementUse use(query);
    stored_ids_.assign(static_cast<size_t>(first_added_id_), false);
    known_codes_.reserve(static_cast<size_t>(first_added_id_));
    int rc;
    while ((rc = sqlite3_step(query)) == SQLITE_ROW) {
      int64_t id = sqlite3_column_int64(query, 0);
      if (sqlite3_column_bytes(query, 1) != RECORD_STORE_CODE_WIDTH ||
          id < 1 || id >= first_added_id_)
        return SQLITE_CORRUPT;  // the table's checks keep these out
      const void *code = sqlite3_column_blob(query, 1);
      known_codes_.emplace(code_key(static_cast<const char *>(code)),
                           static_cast<uint32_t>(id));
      stored_ids_[static_cast<size_t>(id)] = true;
    }
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
  }

  // Marks the session in the file before its first change
  // (commit_outcome.h).  An SQLite result code.
  int mark_before_change() {
    if (marked_) return SQLITE_OK;
    if (int rc = worker_.wait()) return rc;
    int rc = mark_session(db_, token_);
    marked_ = rc == SQLITE_OK;
    return rc;
  }

  int check_unchanged(int64_t &walk) {
    sqlite3_stmt *query = statements_.data_version;
    StatementUse use(query);
    int rc = sqlite3_step(query);
    if (rc != SQLITE_ROW) return rc;
    int64_t version = sqlite3_column_int64(query, 0);
    if (walk >= 0 && version != walk) return kOvertaken;
    walk = version;
    return SQLITE_OK;
  }

  void close_connection() {
    worker_.end();
    numbers_.stop();
    finalize_statements(statements_);
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }

  // A store that the session made, and that is to hold nothing of it, is
  // taken away, while the session still holds the write lock: there was no
  // file before.  Another process that opened it meanwhile finds it gone
  // once it has the lock (still_the_same_file), and stores nothing in it.
  void remove_made_file() {
    if (!made_file_) return;
    unlink(file_.shown.c_str());
    unlink((file_.shown + "-journal").c_str());
  }

  // After a COMMIT that reported an error, the file is asked whether the
  // session is in it; the answer, not the error, decides what is said.
  int32_t end_failed_commit(int rc, bool committing) {
    std::string reason = database_reason(db_, rc, wait_ms_);
    run_once(db_, "ROLLBACK");
    close_connection();
    std::string why;
    // A session that changed nothing had nothing to store.
    CommitOutcome outcome =
        committing && marked_
            ? find_commit_outcome(file_.for_open, token_, wait_ms_, why,
                                  [&] { remove_made_file(); })
            : CommitOutcome::not_stored;
    switch (outcome) {
      case CommitOutcome::stored:
        set_last_error(file_.shown,
                       "the session was stored, but the system reported an "
                       "error while making it durable (" + reason +
                           "): it may be lost if the computer stops before "
                           "the disk has written it");
        return RECORD_STORE_NOT_DURABLE;
      case CommitOutcome::not_stored:
        set_last_error(file_.shown,
                       reason + "; nothing of this session was stored");
        return RECORD_STORE_FAILED;
      case CommitOutcome::unknown: break;
    }
    set_last_error(file_.shown,
                   reason + "; whether the session was stored could not be "
                            "found out (" + why +
                       "): the next session or a dump will show it");
    return RECORD_STORE_OUTCOME_UNKNOWN;
  }

  RecordBatch &filling() { return batches_[filling_]; }

  // Puts every saved item into the table, here and now; call before
  // anything reads the items table as a whole.
  int flush_items() {
    if (int rc = worker_.wait()) return rc;
    if (filling().empty()) return SQLITE_OK;
    // The reading ahead is of the table as it was; the batch is about to
    // change it.
    numbers_.stop();
    note_going_in(filling());
    filling().arrange();
    passed_ = 0;
    return filling().put_in();
  }

  void note_going_in(const RecordBatch &batch) {
    groups_in_table_.insert(batch.item_groups().begin(),
                            batch.item_groups().end());
  }

  // Sends the filled batch to the worker, once the one before it is in,
  // and goes on filling the other.
  int hand_off() {
    if (int rc = worker_.wait()) return rc;
    numbers_.going_in(filling().items(), filling().size());
    note_going_in(filling());
    worker_.start(filling());
    filling_ ^= 1;
    passed_ = 0;
    return SQLITE_OK;
  }

  bool refuse(const std::string &reason) {
    *problem_ = reason;
    return false;
  }

  bool refuse_database(int rc) {
    std::string guard_refusal = take_journal_refusal();
    if (!guard_refusal.empty()) return refuse(guard_refusal);
    return refuse(database_reason(db_, rc, wait_ms_));
  }

  bool connect() {
    int flags = reader_ ? SQLITE_OPEN_READONLY
                                 : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    // Each connection is used by one thread at a time (one handle, calls
    // never overlapping), so SQLite's own locking of it is not needed.
    flags |= SQLITE_OPEN_NOMUTEX;
    struct stat info;
    bool existed = stat(file_.shown.c_str(), &info) == 0;
    int rc = sqlite3_open_v2(file_.for_open.c_str(), &db_, flags,
                             guarded_vfs());
    made_file_ = !existed && !reader_;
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
                             guarded_vfs());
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
      device_ = info.st_dev;
      inode_ = info.st_ino;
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
    if (rc == SQLITE_OK && !still_the_same_file())
      return refuse("the store was taken away while this session waited "
                    "for it (a session that failed to create it); run again");
    FileSchema schema{};
    if (rc == SQLITE_OK) rc = read_file_schema(db, schema);
    if (rc != SQLITE_OK) return refuse_database(rc);
    if (schema.kind != FileKind::empty) made_file_ = false;  // made meanwhile
    // An older store is brought up to date by the session that first writes
    // it, and only if that session is kept: a discarded or failed one leaves
    // the file as it was.
    if (schema.kind == FileKind::older) {
      rc = upgrade_schema(db, schema.version, new_identity());
      return rc == SQLITE_OK || refuse_database(rc);
    }
    if (schema.kind != FileKind::empty) return check_kind(schema);

    // A new store gets its tables in a transaction of their own, so that a
    // full disk or unwritable place shows here rather than at store_close.
    // The folder is synced first, so that the new file's name is on disk
    // once its contents are; a failure is met while the lock is held.
    rc = create_schema(db, new_identity());
    if (rc != SQLITE_OK)
      return refuse(database_reason(db, rc, wait_ms_) +
                    "; the store could not be created");
    if (int error = sync_folder(folder))
      return refuse("the store could not be created: " + system_reason(error));
    rc = run_once(db, "COMMIT");
    if (rc != SQLITE_OK) {
      // The file may hold the new tables, but nothing of a session.
      std::string reason = database_reason(db, rc, wait_ms_);
      return refuse(reason + "; the store could not be created");
    }
    rc = run_once(db, "BEGIN IMMEDIATE");
    if (rc != SQLITE_OK) return refuse_database(rc);
    return true;
  }

  // Whether the path still names the file this connection has open.
  bool still_the_same_file() const {
    struct stat info;
    return inode_ == 0 ||
           (stat(file_.shown.c_str(), &info) == 0 && info.st_dev == device_ &&
            info.st_ino == inode_);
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
      case FileKind::altered:
        return refuse("not a record store as this program makes it: " +
                      schema.difference + "; the file was left as it is");
      case FileKind::empty: break;
    }
    return refuse("not a record store");
  }

  StoreFile file_;
  bool reader_;
  int wait_ms_;
  sqlite3 *db_ = nullptr;
  Statements statements_{};
  // Saved items on their way into the table: one batch filling, the other
  // perhaps going in on the worker.
  RecordBatch batches_[2];
  int filling_ = 0;
  // Items found in the table since the filling batch got its first.
  size_t passed_ = 0;
  NumberReadAhead numbers_;  // item lookups in the table
  // Ends before the reading it may be doing.
  SessionWorker worker_;
  // While the store holds few groups, every group in it is known here:
  // those stored are read when the session opens, and those it adds are
  // noted.  A group is then looked up and added without asking the
  // database, so that a lookup need not wait for the worker, nor the
  // worker for it.  A new group waits in the batch with the id SQLite
  // would have given it.
  bool groups_known_ = false;
  int64_t first_added_id_ = 1;
  int64_t next_group_id_ = 1;
  std::unordered_map<uint64_t, uint32_t> known_codes_;  // code -> id
  std::vector<bool> stored_ids_;  // by id, below first_added_id_
  // Groups with saved items in the table, or on their way there.
  std::unordered_set<uint32_t> groups_in_table_;
  std::string *problem_ = nullptr;
  std::string *identity_ = nullptr;
  dev_t device_ = 0;  // which file it is, once it exists
  ino_t inode_ = 0;
  bool opened_ = false;
  bool made_file_ = false;  // there was no file, and this session made one
  // What marks this session in the file (commit_outcome.h), once marked:
  // before its first change.
  bool marked_ = false;
  int64_t token_ = 0;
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
