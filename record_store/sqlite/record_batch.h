// Records saved and not yet in the tables.  Items wait in memory, where
// lookups find them, and go in together, sorted by group and number, in one
// statement: that costs SQLite far less than a statement for each, and
// touches every page in key order, whatever order the script gave them in.
// Groups may wait too, with the ids they are to have (see the engine), and
// go in first.
//
// Only records known to be missing from the tables and from the batch join
// it, so putting them in cannot meet a duplicate.
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "drafts.h"
#include "session_worker.h"

namespace record_store {

// A batch goes in once it holds kBatchRows items and another group begins,
// so a group of up to kBatchRows items, in any order, goes in whole and
// sorted.  It goes in on the batch worker while the next groups are read.
// Large, because each statement first copies the pages it finds in the file
// into its statement journal: side by side, a million items load 1.7 times
// as fast in batches of 8192 as of 512, and no faster in larger ones.
constexpr size_t kHeldRows = 16384;
constexpr size_t kBatchRows = kHeldRows / 2;
// Groups of an empty store wait too (see the engine); a batch of this many
// goes in however few items it has.
constexpr size_t kHeldGroups = 1024;

// How many of the three values a value type gives a meaning to, as the
// contract says (record_store_value_fields); -1 for a type that does not
// exist.
int kept_values(int32_t type);

// Binds an item to the seven parameters from first on: group, number, text,
// type and the three values, NULL for those the type gives no meaning to.
void bind_item(sqlite3_stmt *insert, int first, const ItemDraft &item);

// A group saved with the id it is to have.
struct HeldGroup {
  uint32_t id;
  GroupDraft group;
};

class RecordBatch final : public WorkerJob {
 public:
  // insert_batch: the rows of bind_batch (batch_table.h) into the items
  // table; insert_group: ?1 id, ?2 code, ?3 text into the groups table.
  void attach(sqlite3_stmt *insert_batch, sqlite3_stmt *insert_group);

  bool empty() const { return rows_.empty() && groups_.empty(); }
  // The items held.
  size_t size() const { return rows_.size(); }
  const ItemDraft *items() const { return rows_.data(); }
  bool full() const {
    return rows_.size() == kHeldRows || groups_.size() == kHeldGroups;
  }
  // The group of the item added last; 0 when empty.
  uint32_t last_group() const { return rows_.empty() ? 0 : rows_.back().group; }
  // Every group the items held belong to, some perhaps more than once.
  const std::vector<uint32_t> &item_groups() const { return item_groups_; }

  // Whether an item with this key is held.  The keys are only indexed
  // when asked: a script that adds items in ascending order never asks.
  bool holds(uint32_t group, int32_t number);

  // Takes a copy of an item in neither the table nor the batch; not when
  // full.
  void add(const ItemDraft &item);
  // The same for a group, whose code no group has.
  void add_group(uint32_t id, const GroupDraft &group);

  // Sorts the items by group and number.
  void arrange();

  // Inserts the groups, then the items, and empties the batch.  Returns an
  // SQLite result code; SQLITE_CORRUPT when a record was there after all.
  int put_in();

  // arrange(), then put_in(), on the worker.
  int run() override {
    arrange();
    return put_in();
  }

 private:
  static uint64_t key(uint32_t group, int32_t number) {
    return static_cast<uint64_t>(group) << 32 | static_cast<uint32_t>(number);
  }

  sqlite3_stmt *insert_batch_ = nullptr;
  sqlite3_stmt *insert_group_ = nullptr;
  std::vector<HeldGroup> groups_;
  std::vector<ItemDraft> rows_;
  std::vector<uint32_t> item_groups_;  // one for each run of a group in rows_
  // arrange()'s room: each row's key and place, and the rows in order.
  std::vector<std::pair<uint64_t, size_t>> order_;
  std::vector<ItemDraft> arranged_;
  void index_new_rows();

  // Open addressing over the keys of the first indexed_ rows; 0 is free,
  // as no group is 0.  keys_used_: some key may be left from an earlier
  // batch.
  std::vector<uint64_t> keys_;
  size_t indexed_ = 0;
  bool keys_used_ = false;
};

}  // namespace record_store
