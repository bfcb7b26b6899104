#include "record_batch.h"

#include <algorithm>

#include "batch_table.h"
#include "statements.h"

namespace record_store {
namespace {

constexpr size_t kKeySlots = 2 * kHeldRows;  // a power of two
static_assert((kKeySlots & (kKeySlots - 1)) == 0);

int step_once(sqlite3_stmt *insert) {
  StatementUse use(insert);
  int rc = sqlite3_step(insert);
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

size_t slot_of(uint64_t key) {
  return static_cast<size_t>((key * 0x9E3779B97F4A7C15u) >> 40) &
         (kKeySlots - 1);
}

}  // namespace

int kept_values(int32_t type) { return record_store_value_fields(type); }

void bind_item(sqlite3_stmt *insert, int first, const ItemDraft &item) {
  sqlite3_bind_int64(insert, first, item.group);
  sqlite3_bind_int(insert, first + 1, item.number);
  sqlite3_bind_blob(insert, first + 2, item.text, RECORD_STORE_TEXT_WIDTH,
                    SQLITE_STATIC);
  sqlite3_bind_int(insert, first + 3, item.type);
  int kept = kept_values(item.type);
  for (int slot = 0; slot < RECORD_STORE_VALUE_COUNT; slot++) {
    if (slot < kept)
      sqlite3_bind_int(insert, first + 4 + slot, item.values[slot]);
    else
      sqlite3_bind_null(insert, first + 4 + slot);
  }
}

void RecordBatch::attach(sqlite3_stmt *insert_batch,
                         sqlite3_stmt *insert_group) {
  insert_batch_ = insert_batch;
  insert_group_ = insert_group;
  groups_.reserve(kHeldGroups);
  rows_.reserve(kHeldRows);
  item_groups_.reserve(kHeldRows);
  arranged_.reserve(kHeldRows);
  order_.reserve(kHeldRows);
  keys_.assign(kKeySlots, 0);
}

bool RecordBatch::holds(uint32_t group, int32_t number) {
  if (rows_.empty()) return false;
  index_new_rows();
  uint64_t wanted = key(group, number);
  for (size_t slot = slot_of(wanted);; slot = (slot + 1) & (kKeySlots - 1)) {
    if (keys_[slot] == wanted) return true;
    if (keys_[slot] == 0) return false;
  }
}

// The keys of the batch before are forgotten here rather than where it went
// in, which may be another thread: the next batch's probes then find them in
// this thread's cache.
void RecordBatch::index_new_rows() {
  if (indexed_ == 0 && keys_used_)
    std::fill(keys_.begin(), keys_.end(), 0);
  keys_used_ = true;
  for (; indexed_ < rows_.size(); indexed_++) {
    uint64_t added = key(rows_[indexed_].group, rows_[indexed_].number);
    size_t slot = slot_of(added);
    while (keys_[slot] != 0) slot = (slot + 1) & (kKeySlots - 1);
    keys_[slot] = added;
  }
}

void RecordBatch::add(const ItemDraft &item) {
  if (rows_.empty()) {
    item_groups_.clear();
    indexed_ = 0;
  }
  if (item.group != last_group()) item_groups_.push_back(item.group);
  rows_.push_back(item);
}

void RecordBatch::add_group(uint32_t id, const GroupDraft &group) {
  groups_.push_back({id, group});
}

// The rows are sorted by their keys alone, then moved once each: moving
// the whole rows about while sorting costs several times as much.
void RecordBatch::arrange() {
  auto before = [](const ItemDraft &a, const ItemDraft &b) {
    return key(a.group, a.number) < key(b.group, b.number);
  };
  if (std::is_sorted(rows_.begin(), rows_.end(), before)) return;
  order_.clear();
  for (size_t i = 0; i < rows_.size(); i++)
    order_.push_back({key(rows_[i].group, rows_[i].number), i});
  std::sort(order_.begin(), order_.end());
  arranged_.clear();
  for (const auto &entry : order_) arranged_.push_back(rows_[entry.second]);
  rows_.swap(arranged_);
}

int RecordBatch::put_in() {
  int rc = SQLITE_OK;
  for (size_t i = 0; i < groups_.size() && rc == SQLITE_OK; i++) {
    const HeldGroup &held = groups_[i];
    sqlite3_bind_int64(insert_group_, 1, held.id);
    sqlite3_bind_blob(insert_group_, 2, held.group.code,
                      RECORD_STORE_CODE_WIDTH, SQLITE_STATIC);
    sqlite3_bind_blob(insert_group_, 3, held.group.text,
                      RECORD_STORE_TEXT_WIDTH, SQLITE_STATIC);
    rc = step_once(insert_group_);
  }
  if (rc == SQLITE_OK && !rows_.empty()) {
    bind_batch(insert_batch_, rows_.data(), rows_.size());
    rc = step_once(insert_batch_);
  }
  // Every record was known to be missing: one that was there after all
  // means the file is not what the session read.
  if (rc == SQLITE_CONSTRAINT_UNIQUE) rc = SQLITE_CORRUPT;
  groups_.clear();
  rows_.clear();
  return rc;
}

}  // namespace record_store
