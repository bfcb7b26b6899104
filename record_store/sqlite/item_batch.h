// Items saved and not yet in the table.  They go in kBatchRows at a time, in
// one statement, which costs SQLite far less than a statement for each.
//
// Only items known to be missing from the table join the batch, so putting
// them in cannot fail on a duplicate.  Whatever reads or changes the items
// table flushes the batch first.
#pragma once

#include <sqlite3.h>

#include <array>

#include "drafts.h"

namespace record_store {

constexpr int kBatchRows = 64;

// How many of the three values a value type gives a meaning to, as the
// contract says (record_store_value_fields); -1 for a type that does not
// exist.
int kept_values(int32_t type);

// Binds an item to the seven parameters from first on: group, number, text,
// type and the three values, NULL for those the type gives no meaning to.
void bind_item(sqlite3_stmt *insert, int first, const ItemDraft &item);

class ItemBatch {
 public:
  // insert_one: the seven parameters of bind_item; insert_batch: the same
  // for kBatchRows rows.
  void attach(sqlite3_stmt *insert_one, sqlite3_stmt *insert_batch) {
    insert_one_ = insert_one;
    insert_batch_ = insert_batch;
  }

  bool empty() const { return count_ == 0; }

  // Takes a copy of the item, and inserts the batch once it is full.
  // Returns an SQLite result code.
  int add(const ItemDraft &item) {
    rows_[count_++] = item;
    return count_ == kBatchRows ? flush() : SQLITE_OK;
  }

  // Inserts every item held.  Returns an SQLite result code; the items are
  // gone either way.
  int flush();

 private:
  sqlite3_stmt *insert_one_ = nullptr;
  sqlite3_stmt *insert_batch_ = nullptr;
  std::array<ItemDraft, kBatchRows> rows_;
  int count_ = 0;
};

}  // namespace record_store
