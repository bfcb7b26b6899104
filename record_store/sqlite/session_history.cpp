/*
 * Writes what a run did into the session tables and reads it back: past sessions, newest first,
 * and the groups and items each one added. Writing goes through record(), which prepares its two
 * statements for that one call and expects the session's own row to exist already. Reading shares
 * four queries that present() prepares together and the destructor finalizes, so present() must
 * have returned true before groups_of() or items_of() is used; sessions_before() asks it itself.
 * Both sides agree on how a missing value is stored, as NULL.
 */
#include "session_history.h"

#include <string>

#include "statements.h"

namespace record_store {
namespace {

// The session that holds the store: its row is the last (commit_outcome.h).
#define THIS_SESSION "(SELECT max(serial) FROM record_session)"

// A session of serial 0 is none: the records from before history.
#define OF_SESSION(column) "(" column " IS nullif(?9, 0))"

constexpr const char *kRecordSession =
    "UPDATE record_session SET started = ?1, ended = ?2, host = ?3,"
    " user = ?4, program = ?5, lines_read = ?6, groups_added = ?7,"
    " items_added = ?8 WHERE serial = " THIS_SESSION;
// Session and position are the table's primary key, so a session's scripts can be recorded only
// once.
constexpr const char *kRecordScript =
    "INSERT INTO record_session_script(session, position, name, size, digest)"
    " VALUES (" THIS_SESSION ", ?1, ?2, ?3, ?4)";
// Reads backwards in portions: of sessions 1 to 5, a bound of 4 and room for 2 give 3 and 2, and a
// bound of 2 then gives 1.
constexpr const char *kSessions =
    "SELECT serial, started, ended, host, user, program, lines_read,"
    " groups_added, items_added FROM record_session"
    " WHERE started IS NOT NULL AND serial < ?1 ORDER BY serial DESC LIMIT ?2";
constexpr const char *kScripts =
    "SELECT name, size, digest FROM record_session_script WHERE session = ?1"
    " ORDER BY position";
// Groups in id order, each read once: a group has no index on its items'
// sessions, so the look into its items stops at the first of the session.
constexpr const char *kGroupsOf =
    "SELECT id, code, text FROM record_group AS g WHERE id > ?1 AND ("
    OF_SESSION("session") " OR EXISTS (SELECT 1 FROM record_item"
    " WHERE group_id = g.id AND " OF_SESSION("session") ")) ORDER BY id LIMIT 1";
// Goes on after the last number seen, which is unique in its group: of 10, 20 and 30 with a limit
// of 2, the first call gives 10 and 20, and the next, from 20, gives 30.
constexpr const char *kItemsOf =
    "SELECT number, text, type, value0, value1, value2 FROM record_item"
    " WHERE group_id = ?1 AND number > ?2 AND " OF_SESSION("session")
    " ORDER BY number LIMIT ?3";

// The length is asked for after the text, so that it counts the bytes of the converted form.
std::string column_text(sqlite3_stmt *query, int column) {
  const unsigned char *text = sqlite3_column_text(query, column);
  return text != nullptr
             ? std::string(reinterpret_cast<const char *>(text),
                           static_cast<size_t>(sqlite3_column_bytes(query, column)))
             : "";
}

// An empty text is stored as NULL, which column_text() turns back into an empty one. A run whose
// start is empty is therefore left out by kSessions.
void bind_text(sqlite3_stmt *statement, int index, const std::string &text) {
  if (text.empty())
    sqlite3_bind_null(statement, index);
  else
    sqlite3_bind_text(statement, index, text.data(),
                      static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

int run(sqlite3_stmt *statement) {
  StatementUse use(statement);
  int rc = sqlite3_step(statement);
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

}  // namespace

SessionHistory::~SessionHistory() {
  for (sqlite3_stmt *query : {sessions_, scripts_, groups_of_, items_of_})
    sqlite3_finalize(query);
}

// Both statements are prepared before either runs, so a missing table or column is found before
// anything is written.
int SessionHistory::record(const RunHistory &run) {
  sqlite3_stmt *update = nullptr, *script = nullptr;
  int rc = sqlite3_prepare_v2(db_, kRecordSession, -1, &update, nullptr);
  if (rc == SQLITE_OK)
    rc = sqlite3_prepare_v2(db_, kRecordScript, -1, &script, nullptr);
  if (rc == SQLITE_OK) {
    bind_text(update, 1, run.started);
    bind_text(update, 2, run.ended);
    bind_text(update, 3, run.host);
    bind_text(update, 4, run.user);
    bind_text(update, 5, run.program);
    // A negative count leaves the parameter unbound, which SQLite takes as NULL; sessions_before()
    // turns that back into -1.
    if (run.lines_read >= 0) sqlite3_bind_int64(update, 6, run.lines_read);
    sqlite3_bind_int64(update, 7, run.groups_added);
    sqlite3_bind_int64(update, 8, run.items_added);
    // Qualified, because the parameter run hides the function.
    rc = ::record_store::run(update);
  }
  for (size_t i = 0; rc == SQLITE_OK && i < run.scripts.size(); i++) {
    const ScriptRun &each = run.scripts[i];
    sqlite3_bind_int64(script, 1, static_cast<sqlite3_int64>(i + 1));
    // The name as given: bytes, whatever the system's names are made of.
    sqlite3_bind_blob(script, 2, each.name.data(),
                      static_cast<int>(each.name.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(script, 3, each.size);
    sqlite3_bind_text(script, 4, each.digest.data(),
                      static_cast<int>(each.digest.size()), SQLITE_TRANSIENT);
    rc = ::record_store::run(script);
  }
  sqlite3_finalize(update);
  sqlite3_finalize(script);
  return rc;
}

// False with rc at SQLITE_OK means that the file keeps no history, which is no error; false with
// another rc means that the queries could not be prepared.
bool SessionHistory::present(int &rc) {
  rc = SQLITE_OK;
  if (tried_) return present_;
  // A file of an older schema lacks the columns: the first fails to
  // prepare, with SQLITE_ERROR, and nothing is left prepared.
  rc = sqlite3_prepare_v2(db_, kSessions, -1, &sessions_, nullptr);
  if (rc == SQLITE_ERROR) {
    tried_ = true;
    rc = SQLITE_OK;
    return false;
  }
  if (rc == SQLITE_OK)
    rc = sqlite3_prepare_v2(db_, kScripts, -1, &scripts_, nullptr);
  if (rc == SQLITE_OK)
    rc = sqlite3_prepare_v2(db_, kGroupsOf, -1, &groups_of_, nullptr);
  if (rc == SQLITE_OK)
    rc = sqlite3_prepare_v2(db_, kItemsOf, -1, &items_of_, nullptr);
  if (rc != SQLITE_OK) return false;
  tried_ = present_ = true;
  return true;
}

sqlite3_stmt *SessionHistory::groups_of(int64_t serial) {
  // Serial 0 becomes NULL in the query, and IS, unlike =, matches NULL with NULL, so 0 finds the
  // groups without a session. The caller binds ?1, the id to go on after, and must not finalize
  // the statement.
  sqlite3_bind_int64(groups_of_, 9, serial);
  return groups_of_;
}

sqlite3_stmt *SessionHistory::items_of(int64_t serial) {
  // As in groups_of(), but the caller binds ?1 to ?3: group, number to go on after, and limit.
  sqlite3_bind_int64(items_of_, 9, serial);
  return items_of_;
}

int SessionHistory::sessions_before(int64_t before, int room,
                                    std::vector<HistoryEntry> &out) {
  int rc = SQLITE_OK;
  if (!present(rc)) return rc;
  // Entries the caller already had in out are kept, and only those added after them get their
  // scripts read.
  size_t first = out.size();
  {
    StatementUse use(sessions_);
    sqlite3_bind_int64(sessions_, 1, before);
    sqlite3_bind_int(sessions_, 2, room);
    while ((rc = sqlite3_step(sessions_)) == SQLITE_ROW) {
      HistoryEntry &entry = out.emplace_back();
      entry.serial = sqlite3_column_int64(sessions_, 0);
      entry.started = column_text(sessions_, 1);
      entry.ended = column_text(sessions_, 2);
      entry.host = column_text(sessions_, 3);
      entry.user = column_text(sessions_, 4);
      entry.program = column_text(sessions_, 5);
      // The type is asked first, as a NULL read as an integer would give 0, the same as a run that
      // read no lines.
      entry.lines_read = sqlite3_column_type(sessions_, 6) == SQLITE_NULL
                             ? -1
                             : sqlite3_column_int64(sessions_, 6);
      entry.groups_added = sqlite3_column_int64(sessions_, 7);
      entry.items_added = sqlite3_column_int64(sessions_, 8);
    }
    if (rc != SQLITE_DONE) return rc;
  }
  for (size_t i = first; i < out.size(); i++)
    if (int read = read_scripts(out[i])) return read;
  return SQLITE_OK;
}

int SessionHistory::read_scripts(HistoryEntry &entry) {
  StatementUse use(scripts_);
  sqlite3_bind_int64(scripts_, 1, entry.serial);
  int rc;
  while ((rc = sqlite3_step(scripts_)) == SQLITE_ROW) {
    ScriptRun &script = entry.scripts.emplace_back();
    const void *name = sqlite3_column_blob(scripts_, 0);
    size_t size = static_cast<size_t>(sqlite3_column_bytes(scripts_, 0));
    // SQLite gives a null pointer for a blob of no bytes, so an empty name is left as it is.
    if (size > 0) script.name.assign(static_cast<const char *>(name), size);
    script.size = sqlite3_column_int64(scripts_, 1);
    script.digest = column_text(scripts_, 2);
  }
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

}  // namespace record_store
