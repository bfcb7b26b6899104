// Items saved and not yet in the table.  They wait in memory, where lookups
// find them, and go in together, sorted by group and number, in one
// statement: that costs SQLite far less than a statement for each, and
// touches every page in key order, whatever order the script gave them in.
//
// Only items known to be missing from the table and from the batch join it,
// so putting them in cannot meet a duplicate.
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "drafts.h"

namespace record_store {

// Enough for a group of a few thousand items, shuffled, to go in at once.
constexpr size_t kHeldRows = 4096;
// A batch goes in once it holds this many items and another group begins,
// never splitting a group that fits.  It goes in on the batch worker while
// the next group is read, so a group of a thousand items is a batch of its
// own; not smaller, as each statement copies the few pages it finds in the
// file into its statement journal first.
constexpr size_t kBatchRows = 512;

// How many of the three values a value type gives a meaning to, as the
// contract says (record_store_value_fields); -1 for a type that does not
// exist.
int kept_values(int32_t type);

// Binds an item to the seven parameters from first on: group, number, text,
// type and the three values, NULL for those the type gives no meaning to.
void bind_item(sqlite3_stmt *insert, int first, const ItemDraft &item);

class ItemBatch {
 public:
  // insert_batch: the rows of bind_batch (batch_table.h) into the table.
  void attach(sqlite3_stmt *insert_batch);

  bool empty() const { return rows_.empty(); }
  size_t size() const { return rows_.size(); }
  bool full() const { return rows_.size() == kHeldRows; }
  // The group of the item added last; 0 when empty.
  uint32_t last_group() const { return rows_.empty() ? 0 : rows_.back().group; }

  bool holds(uint32_t group, int32_t number) const;

  // Takes a copy of an item in neither the table nor the batch; not when
  // full.
  void add(const ItemDraft &item);

  // Sorts the items by group and number.
  void arrange();
  const ItemDraft &row(size_t index) const { return rows_[index]; }

  // Inserts the items and empties the batch.  Returns an SQLite result
  // code; SQLITE_CORRUPT when an item was in the table after all.
  int put_in();

 private:
  static uint64_t key(uint32_t group, int32_t number) {
    return static_cast<uint64_t>(group) << 32 | static_cast<uint32_t>(number);
  }
  void index(uint64_t key);

  sqlite3_stmt *insert_batch_ = nullptr;
  std::vector<ItemDraft> rows_;
  // arrange()'s room: each row's key and place, and the rows in order.
  std::vector<std::pair<uint64_t, size_t>> order_;
  std::vector<ItemDraft> arranged_;
  // Open addressing over the keys of rows_; 0 is free, as no group is 0.
  std::vector<uint64_t> keys_;
};

}  // namespace record_store
