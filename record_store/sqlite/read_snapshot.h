// A reader's read transaction around the queries of one call, so that they
// see one state of the file, as one commit left it; it ends, and the file's
// read lock with it, before the call returns.  For a writer it adds nothing:
// its whole session is one transaction already; nor inside another read
// transaction (a visitor that counts).
#pragma once

#include "statements.h"

namespace record_store {

// Steps a statement that yields no rows, and resets it.  An SQLite result
// code.
inline int step_to_end(sqlite3_stmt *statement) {
  StatementUse use(statement);
  int rc = sqlite3_step(statement);
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// What read() answers when the session was closed under it (by a visitor):
// there is no transaction left to end.
constexpr int kSessionClosed = -1;

// read(): an SQLite result code, or kSessionClosed.  The first failure of BEGIN, read() or
// COMMIT is the result; a read that fails still ends its transaction.
template <typename Read>
int in_read_snapshot(sqlite3 *db, const Statements &statements, bool reader,
                     Read read) {
  if (!reader || !sqlite3_get_autocommit(db)) return read();
  int rc = step_to_end(statements.begin_read);
  if (rc != SQLITE_OK) return rc;
  rc = read();
  if (rc == kSessionClosed) return rc;
  int ended = step_to_end(statements.end_read);
  if (ended != SQLITE_OK) run_once(db, "ROLLBACK");
  return rc != SQLITE_OK ? rc : ended;
}

}  // namespace record_store
