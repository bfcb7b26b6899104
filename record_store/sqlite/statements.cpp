#include "statements.h"

#include <string>

#include "batch_table.h"
#include "number_read_ahead.h"

namespace record_store {
namespace {

struct Entry {
  sqlite3_stmt *Statements::*slot;
  const char *sql;
  // Prepared for writers only: the tables of a store of an older schema,
  // which a reader reads as it is, lack what these write.
  bool writes = false;
};

// The session a new record belongs to: the one that holds the store, whose
// row is the last, as it is made before the session's first change.  An
// uncorrelated subquery, computed once for each statement run, so a batch
// costs one look at the sessions however many items it holds.
#define THIS_SESSION "(SELECT max(serial) FROM record_session)"

constexpr Entry kStatements[] = {
    {&Statements::group_by_code, "SELECT id FROM record_group WHERE code = ?1"},
    {&Statements::group_by_id, "SELECT 1 FROM record_group WHERE id = ?1"},
    {&Statements::all_groups, "SELECT id, code FROM record_group"},
    {&Statements::insert_group,
     "INSERT INTO record_group(code, text, session) VALUES (?1, ?2, "
     THIS_SESSION ")", true},
    {&Statements::insert_numbered_group,
     "INSERT INTO record_group(id, code, text, session) VALUES (?1, ?2, ?3, "
     THIS_SESSION ")", true},
    {&Statements::keys_in_group, kKeysInGroupSql},
    {&Statements::keys_after_group, kKeysAfterGroupSql},
    {&Statements::item_exists,
     "SELECT 1 FROM record_item WHERE group_id = ?1 AND number = ?2"},
    {&Statements::highest_group,
     "SELECT coalesce(max(id), 0) FROM record_group"},
    {&Statements::count_groups, "SELECT count(*) FROM record_group"},
    {&Statements::count_items, "SELECT count(*) FROM record_item"},
    {&Statements::next_group,
     "SELECT id, code, text FROM record_group WHERE id > ?1 ORDER BY id"
     " LIMIT 1"},
    {&Statements::items_after,
     "SELECT number, text, type, value0, value1, value2 FROM record_item"
     " WHERE group_id = ?1 AND number > ?2 ORDER BY number LIMIT ?3"},
    {&Statements::item_by_number,
     "SELECT number, text, type, value0, value1, value2 FROM record_item"
     " WHERE group_id = ?1 AND number = ?2"},
    {&Statements::begin_read, "BEGIN"},
    {&Statements::end_read, "COMMIT"},
    {&Statements::data_version, "PRAGMA data_version"},
};

// One row, for an item that may be there already: a conflict fails the
// statement, which undoes nothing else.
constexpr const char *kInsertItem =
    "INSERT INTO record_item(group_id, number, text, type, value0, value1,"
    " value2, session) VALUES (?, ?, ?, ?, ?, ?, ?, " THIS_SESSION ")";

// A batch in one statement, in key order, with SQLite's own conflict
// handling: its statement journal then holds only the few pages the
// statement finds already in the file, and a failure such as a full disk
// undoes the statement alone, leaving the session's transaction and its lock
// in place until the session ends.
std::string insert_batch_sql() {
  return std::string("INSERT INTO record_item(group_id, number, text, type,"
                     " value0, value1, value2, session) ") +
         "SELECT " + kBatchTableColumns + ", " THIS_SESSION + kBatchTableFrom;
}

int prepare(sqlite3 *db, const char *sql, sqlite3_stmt *&statement) {
  return sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT,
                            &statement, nullptr);
}

}  // namespace

int prepare_statements(sqlite3 *db, bool writer, Statements &statements) {
  statements = Statements{};
  int rc = register_batch_table(db);
  if (rc == SQLITE_OK) rc = NumberReadAhead::register_key_taker(db);
  if (rc == SQLITE_OK && writer)
    rc = prepare(db, kInsertItem, statements.insert_item);
  if (rc == SQLITE_OK && writer)
    rc = prepare(db, insert_batch_sql().c_str(), statements.insert_items);
  for (const Entry &entry : kStatements)
    if (rc == SQLITE_OK && (writer || !entry.writes))
      rc = prepare(db, entry.sql, statements.*entry.slot);
  if (rc != SQLITE_OK) finalize_statements(statements);
  return rc;
}

void finalize_statements(Statements &statements) {
  for (const Entry &entry : kStatements) {
    sqlite3_finalize(statements.*entry.slot);
    statements.*entry.slot = nullptr;
  }
  for (sqlite3_stmt **insert : {&statements.insert_item, &statements.insert_items}) {
    sqlite3_finalize(*insert);
    *insert = nullptr;
  }
}

int run_once(sqlite3 *db, const char *sql) {
  sqlite3_stmt *statement = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
  if (rc == SQLITE_OK) {
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    }
    if (rc == SQLITE_DONE) rc = SQLITE_OK;
  }
  sqlite3_finalize(statement);
  return rc;
}

}  // namespace record_store
