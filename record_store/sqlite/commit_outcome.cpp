#include "commit_outcome.h"

#include "journal_check.h"
#include "journal_guard.h"
#include "schema.h"
#include "sqlite_reason.h"
#include "statements.h"

namespace record_store {
namespace {

// How many sessions of the time before they were recorded the file
// remembers: far more than can commit between a failed COMMIT and the look
// that follows it.  A recorded session (one with a start) is history, kept
// for good.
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
  // Random above, and the journal's nonce below: see own_journal_left().
  uint32_t random = 0;
  sqlite3_randomness(sizeof random, &random);
  token = static_cast<int64_t>(uint64_t{random & 0x7fffffff} << 32 | nonce);
  std::string sql[] = {
      "PRAGMA schema_version = " + std::to_string(schema_stamp(nonce)),
      "INSERT INTO record_session(token) VALUES (" + std::to_string(token) +
          ")",
      "DELETE FROM record_session WHERE started IS NULL AND serial <= "
      "(SELECT max(serial) FROM record_session) - " +
          std::to_string(kSessionsKept),
  };
  for (const std::string &statement : sql) {
    int rc = run_once(db, statement.c_str());
    if (rc != SQLITE_OK) return rc;
  }
  return SQLITE_OK;
}

namespace {

// Whether the journal the session with this token made is still beside the
// store: the session is then not stored, as its commit is that journal's
// deletion, whatever the file can be asked.
bool own_journal_left(const std::string &for_open, int64_t token) {
  sqlite3 *db = nullptr;
  bool left = false;
  // Opened without reading anything, only to learn the file's name.
  if (sqlite3_open_v2(for_open.c_str(), &db,
                      SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                      nullptr) == SQLITE_OK) {
    uint32_t nonce = 0;
    const char *journal =
        sqlite3_filename_journal(sqlite3_db_filename(db, "main"));
    left = journal != nullptr && read_journal_nonce(journal, nonce) &&
           nonce == static_cast<uint32_t>(token);
  }
  sqlite3_close_v2(db);
  return left;
}

}  // namespace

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
    // done; without it, the look is still the truth.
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
    why = refusal.empty()
              ? database_reason(db, rc, wait_ms, take_read_failure())
              : refusal;
  }
  sqlite3_finalize(query);
  // A disk that fails every write cannot undo the journal, and so lets
  // nobody read the file; the journal itself still tells.
  bool journal_left = found < 0 && own_journal_left(for_open, token);
  if (journal_left) found = 0;
  if (found == 0 && (locked || journal_left)) when_not_stored();
  sqlite3_close_v2(db);
  if (found < 0) return CommitOutcome::unknown;
  return found > 0 ? CommitOutcome::stored : CommitOutcome::not_stored;
}

}  // namespace record_store
