// record_store_batch(?1, ?2): the first ?2 rows of an array of ItemDraft
// (?1, bound with bind_batch) as a table of items, so that one INSERT ...
// SELECT puts a whole batch in, without a parameter bound for each field.
#pragma once

#include <sqlite3.h>

#include <cstddef>

#include "drafts.h"

namespace record_store {

// The table's columns, in the order of the items table, and its name.
constexpr const char *kBatchTableColumns =
    "group_id, number, text, type, value0, value1, value2";
constexpr const char *kBatchTableFrom = " FROM record_store_batch(?1, ?2)";

// Makes the table known to the connection.  Returns an SQLite result code.
int register_batch_table(sqlite3 *db);

// Binds rows[0, count) to ?1 and ?2 of a statement that reads the table.
void bind_batch(sqlite3_stmt *statement, const ItemDraft *rows, size_t count);

}  // namespace record_store
