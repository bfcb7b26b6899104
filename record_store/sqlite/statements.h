// The statements a session runs again and again, prepared once when it opens.
#pragma once

#include <sqlite3.h>

namespace record_store {

struct Statements {
  sqlite3_stmt *group_by_code;  // ?1 code -> id
  sqlite3_stmt *group_by_id;    // ?1 id -> a row when it exists
  sqlite3_stmt *all_groups;     // -> id, code of every group
  sqlite3_stmt *insert_group;   // ?1 code, ?2 text
  sqlite3_stmt *insert_numbered_group;  // ?1 id, ?2 code, ?3 text
  // kKeysInGroupSql and kKeysAfterGroupSql (number_read_ahead.h)
  sqlite3_stmt *keys_in_group;
  sqlite3_stmt *keys_after_group;
  sqlite3_stmt *item_exists;    // ?1 group, ?2 number -> a row when there
  sqlite3_stmt *insert_item;    // ?1 group .. ?7 value2 (see bind_item)
  sqlite3_stmt *insert_items;   // ?1, ?2: a batch (see batch_table.h)
  sqlite3_stmt *highest_group;  // -> the highest group id, 0 for none
  sqlite3_stmt *count_groups;
  sqlite3_stmt *count_items;
  // ?1 after this id -> id, code, text of the next group
  sqlite3_stmt *next_group;
  // ?1 group, ?2 after this number, ?3 at most -> number, text, type,
  // value0, value1, value2
  sqlite3_stmt *items_after;
  // ?1 group, ?2 number -> the same columns, for that item if it is there
  sqlite3_stmt *item_by_number;
  sqlite3_stmt *begin_read;  // a reader's snapshot for a count or a batch
  sqlite3_stmt *end_read;
  // -> a number that changes whenever another connection commits
  sqlite3_stmt *data_version;
};

// Prepares every statement, those that write only for a writer (a reader's
// are null); on failure none is left prepared.  Returns an SQLite result
// code.
int prepare_statements(sqlite3 *db, bool writer, Statements &statements);

void finalize_statements(Statements &statements);

// Resets a statement when it goes out of scope, so that no read stays open
// and no lock is held longer than the call that used it.
class StatementUse {
 public:
  explicit StatementUse(sqlite3_stmt *statement) : statement_(statement) {}
  ~StatementUse() { sqlite3_reset(statement_); }
  StatementUse(const StatementUse &) = delete;
  StatementUse &operator=(const StatementUse &) = delete;

 private:
  sqlite3_stmt *statement_;
};

// Runs one fixed statement to its end: for setting up and ending sessions.
// Returns an SQLite result code.
int run_once(sqlite3 *db, const char *sql);

}  // namespace record_store
