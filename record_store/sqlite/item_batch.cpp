/*
 * Writes waiting items to the database through prepared inserts. flush sends exactly kBatchRows
 * items in one statement and any other number one by one, stopping at the first error; bind_item
 * lays out the parameters for both.
 */
#include "item_batch.h"

#include "statements.h"

namespace record_store {
namespace {

constexpr int kItemParameters = 7;

int step_once(sqlite3_stmt *insert) {
  StatementUse use(insert);
  int rc = sqlite3_step(insert);
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

}  // namespace

int kept_values(int32_t type) { return record_store_value_fields(type); }

void bind_item(sqlite3_stmt *insert, int first, const ItemDraft &item) {
  sqlite3_bind_int64(insert, first, item.group);
  sqlite3_bind_int(insert, first + 1, item.number);
  // SQLITE_STATIC makes no copy, so the item must stay in place until the statement has been
  // stepped.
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

int ItemBatch::flush() {
  int count = count_, rc = SQLITE_OK;
  // Cleared before inserting, so a failed flush does not offer the same rows again.
  count_ = 0;
  if (count == kBatchRows) {
    // Row 2 starts at parameter 1 + 2 * 7 = 15.
    for (int row = 0; row < count; row++)
      bind_item(insert_batch_, 1 + row * kItemParameters, rows_[row]);
    return step_once(insert_batch_);
  }
  for (int row = 0; row < count && rc == SQLITE_OK; row++) {
    bind_item(insert_one_, 1, rows_[row]);
    rc = step_once(insert_one_);
  }
  return rc;
}

}  // namespace record_store
