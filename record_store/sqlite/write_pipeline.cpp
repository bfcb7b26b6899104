#include "write_pipeline.h"

#include <cstring>

#include "statements.h"

namespace record_store {
namespace {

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

}  // namespace

int WritePipeline::start() {
  const Statements &statements = file_.statements();
  numbers_.attach(statements.keys_in_group, statements.keys_after_group,
                  statements.item_exists, worker_);
  for (RecordBatch &batch : batches_)
    batch.attach(statements.insert_items, statements.insert_numbered_group);
  if (file_.reader()) return SQLITE_OK;
  int64_t highest = 0;
  int rc = highest_group(highest);
  if (rc != SQLITE_OK) return rc;
  next_group_id_ = first_added_id_ = highest + 1;
  if (highest > kMostReadGroups) return SQLITE_OK;
  rc = read_groups();
  groups_known_ = rc == SQLITE_OK;
  return rc;
}

// Before anything else uses the connection: the worker's job is done.
int WritePipeline::quiet() { return worker_.wait(); }

// Before anything changes the tables directly: nor is anything read ahead
// from them, as the reading is of the tables as they were.
int WritePipeline::changing() {
  if (int rc = quiet()) return rc;
  numbers_.stop();
  return SQLITE_OK;
}

// Waits for the worker only the once: waiting at every saved item would
// leave the worker nothing to overlap with.
int WritePipeline::mark_before_change() {
  if (file_.marked()) return SQLITE_OK;
  if (int rc = quiet()) return rc;
  return file_.mark_before_change();
}

int WritePipeline::find_group(const char *code, uint32_t &id, bool &found) {
  if (groups_known_) {
    auto known = known_codes_.find(code_key(code));
    found = known != known_codes_.end();
    if (found) id = known->second;
    return kDone;
  }
  if (int rc = quiet()) return rc;
  sqlite3_stmt *query = file_.statements().group_by_code;
  StatementUse use(query);
  sqlite3_bind_blob(query, 1, code, RECORD_STORE_CODE_WIDTH, SQLITE_STATIC);
  int rc = sqlite3_step(query);
  found = rc == SQLITE_ROW;
  if (rc == SQLITE_DONE) return kDone;
  if (rc != SQLITE_ROW) return rc;
  id = static_cast<uint32_t>(sqlite3_column_int64(query, 0));
  return kDone;
}

int WritePipeline::group_exists(uint32_t id, bool &exists) {
  // Added groups have the ids from first_added_id_ up, in the order they
  // were added.
  if (groups_known_) {
    exists = id < first_added_id_ ? id < stored_ids_.size() && stored_ids_[id]
                                  : id < next_group_id_;
    return kDone;
  }
  if (int rc = quiet()) return rc;
  sqlite3_stmt *query = file_.statements().group_by_id;
  StatementUse use(query);
  sqlite3_bind_int64(query, 1, id);
  int rc = sqlite3_step(query);
  exists = rc == SQLITE_ROW;
  return rc == SQLITE_ROW || rc == SQLITE_DONE ? kDone : rc;
}

int WritePipeline::insert_group(const GroupDraft &group, uint32_t &id) {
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
    if (int rc = flush()) return rc;
  } else if (int rc = quiet()) {
    return rc;
  }
  sqlite3_stmt *insert = file_.statements().insert_group;
  StatementUse use(insert);
  sqlite3_bind_blob(insert, 1, group.code, RECORD_STORE_CODE_WIDTH,
                    SQLITE_STATIC);
  sqlite3_bind_blob(insert, 2, group.text, RECORD_STORE_TEXT_WIDTH,
                    SQLITE_STATIC);
  int rc = sqlite3_step(insert);
  if (rc == SQLITE_CONSTRAINT_UNIQUE) return kDuplicate;
  if (rc != SQLITE_DONE) return rc;
  id = static_cast<uint32_t>(sqlite3_last_insert_rowid(file_.db()));
  return kDone;
}

int WritePipeline::highest_group(int64_t &id) {
  if (groups_known_) {
    id = next_group_id_ - 1;
    return kDone;
  }
  if (int rc = quiet()) return rc;
  sqlite3_stmt *query = file_.statements().highest_group;
  StatementUse use(query);
  int rc = sqlite3_step(query);
  if (rc != SQLITE_ROW) return rc;
  id = sqlite3_column_int64(query, 0);
  return kDone;
}

// The batch and the table hold different items.  The table is asked
// first: a script applied again finds nearly all its items there, and
// those need no probe of the batch.
int WritePipeline::has_item(uint32_t group, int32_t number, bool &present) {
  if (int rc = numbers_.find(group, number, present)) return rc;
  if (present)
    passed_ += !filling().empty();
  else
    present = filling().holds(group, number);
  return kDone;
}

// Only the items this session saved: none of them is in the table until
// a batch of its group goes in.
int WritePipeline::has_added_item(uint32_t group, int32_t number,
                                  bool &present) {
  present = filling().holds(group, number);
  if (present || groups_in_table_.count(group) == 0) return kDone;
  return numbers_.find(group, number, present);
}

int WritePipeline::add_missing_item(const ItemDraft &item) {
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

int WritePipeline::insert_item(const ItemDraft &item) {
  if (filling().holds(item.group, item.number)) return kDuplicate;
  if (int rc = mark_before_change()) return rc;
  // Anything else may be in the table already: straight in, and let the
  // table say.
  if (int rc = changing()) return rc;
  groups_in_table_.insert(item.group);
  sqlite3_stmt *insert = file_.statements().insert_item;
  bind_item(insert, 1, item);
  StatementUse use(insert);
  int rc = sqlite3_step(insert);
  if (rc == SQLITE_CONSTRAINT_UNIQUE) return kDuplicate;
  return rc == SQLITE_DONE ? kDone : rc;
}

int WritePipeline::flush() {
  if (int rc = quiet()) return rc;
  if (filling().empty()) return SQLITE_OK;
  // The batch is about to change the table.
  if (int rc = changing()) return rc;
  note_going_in(filling());
  filling().arrange();
  passed_ = 0;
  return filling().put_in();
}

void WritePipeline::end() {
  worker_.end();
  numbers_.stop();
}

// The codes and ids of the groups stored; an SQLite result code.
int WritePipeline::read_groups() {
  sqlite3_stmt *query = file_.statements().all_groups;
  StatementUse use(query);
  stored_ids_.assign(static_cast<size_t>(first_added_id_), false);
  known_codes_.reserve(static_cast<size_t>(first_added_id_));
  int rc;
  while ((rc = sqlite3_step(query)) == SQLITE_ROW) {
    int64_t id = sqlite3_column_int64(query, 0);
    if (sqlite3_column_bytes(query, 1) != RECORD_STORE_CODE_WIDTH || id < 1 ||
        id >= first_added_id_)
      return SQLITE_CORRUPT;  // the table's checks keep these out
    const void *code = sqlite3_column_blob(query, 1);
    known_codes_.emplace(code_key(static_cast<const char *>(code)),
                         static_cast<uint32_t>(id));
    stored_ids_[static_cast<size_t>(id)] = true;
  }
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

void WritePipeline::note_going_in(const RecordBatch &batch) {
  groups_in_table_.insert(batch.item_groups().begin(),
                          batch.item_groups().end());
}

// Sends the filled batch to the worker, once the one before it is in, and
// goes on filling the other.
int WritePipeline::hand_off() {
  if (int rc = quiet()) return rc;
  numbers_.going_in(filling().items(), filling().size());
  note_going_in(filling());
  worker_.start(filling());
  filling_ ^= 1;
  passed_ = 0;
  return SQLITE_OK;
}

}  // namespace record_store
