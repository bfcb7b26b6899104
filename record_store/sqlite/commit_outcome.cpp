#include "commit_outcome.h"

#include "failure_text.h"
#include "journal_check.h"
#include "journal_guard.h"
#include "schema.h"
#include "statements.h"

namespace record_store {
namespace {

// How many sessions the file remembers: far more than can commit between a
// failed COMMIT and the look that follows it.
constexpr int kSessionsKept = 64;

}  // namespace

int mark_session(sqlite3 *db, int64_t &token) {
  // Changing the first page makes the journal, whose first header's nonce
  // the file's first page then carries (journal_check.h).  The numbers are
  // our own; PRAGMA takes no parameters.
  std::string version =
      "PRAGMA user_version = " + std::to_string(kSchemaVersion);
  int rc = run_once(db, version.c_str());
  if (rc != SQLITE_OK) return rc;
  uint32_t nonce = 0;
  const char *journal =
      sqlite3_filename_journal(sqlite3_db_filename(db, "main"));
  if (journal == nullptr || !read_journal_nonce(journal, nonce)) {
    note_read_failure();
    return SQLITE_IOERR_READ;
  }
  sqlite3_randomness(sizeof token, &token);
  token &= INT64_MAX;
  std::string sql[] = {
      "PRAGMA schema_version = " + std::to_string(schema_stamp(nonce)),
      "INSERT INTO record_session(token) VALUES (" + std::to_string(token) +
          ")",
      "DELETE FROM record_session WHERE serial <= "
      "(SELECT max(serial) FROM record_session) - " +
          std::to_string(kSessionsKept),
  };
  for (const std::string &statement : sql) {
    int rc = run_once(db, statement.c_str());
    if (rc != SQLITE_OK) return rc;
  }
  return SQLITE_OK;
}

CommitOutcome find_commit_outcome(const std::string &for_open, int64_t token,
                                  int wait_ms, std::string &why,
                                  const std::function<void()> &when_not_stored) {
  sqlite3 *db = nullptr;
  int rc = sqlite3_open_v2(for_open.c_str(), &db,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                           guarded_vfs());
  sqlite3_stmt *query = nullptr;
  bool locked = false;
  if (rc == SQLITE_OK) {
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, wait_ms);
    // With the write lock, nobody can begin on the file before the look is
    // done; without it (a disk that fails every write cannot undo a journal
    // either), the look is still the truth, and nothing is removed.
    locked = run_once(db, "BEGIN IMMEDIATE") == SQLITE_OK;
  }
  if (rc == SQLITE_OK) {
    rc = sqlite3_prepare_v2(db,
                            "SELECT count(*) FROM record_session WHERE token = ?1",
                            -1, &query, nullptr);
  }
  int64_t found = -1;
  if (rc == SQLITE_OK) {
    sqlite3_bind_int64(query, 1, token);
    rc = sqlite3_step(query);
    if (rc == SQLITE_ROW) {
      found = sqlite3_column_int64(query, 0);
      rc = SQLITE_OK;
    }
  }
  if (rc != SQLITE_OK) {
    std::string refusal = take_journal_refusal();
    why = refusal.empty() ? database_reason(db, rc, wait_ms) : refusal;
  }
  sqlite3_finalize(query);
  if (found == 0 && locked) when_not_stored();
  sqlite3_close_v2(db);
  if (found < 0) return CommitOutcome::unknown;
  return found > 0 ? CommitOutcome::stored : CommitOutcome::not_stored;
}

}  // namespace record_store
