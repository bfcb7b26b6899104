#include "sqlite_file.h"

#include "commit_outcome.h"
#include "failure_text.h"
#include "file_checks.h"
#include "journal_guard.h"
#include "record_store_host.h"
#include "sqlite_reason.h"
#include "system_files.h"

namespace record_store {
namespace {

// 8 MiB of pages: memory stays flat however long the script.  A session
// that changes more writes some pages into the file before it commits; the
// journal still undoes them if it never does.
constexpr const char *kWriterCacheSize = "PRAGMA cache_size = -8192";

// SQLite's largest pages: fewer of them to split, write and fetch for every
// item a session adds.  Side by side, a million items load a fifth faster
// than with 16 KiB pages, and adding to them scattered costs no more.
constexpr const char *kNewFilePageSize = "PRAGMA page_size = 65536";

// SQLite reads names such as "file:..." and ":memory:" as instructions
// rather than files; "./" in front of a relative path keeps it a path.
std::string as_sqlite_path(const std::string &name) {
  return is_absolute_path(name) ? name : "./" + name;
}

}  // namespace

SqliteFile::SqliteFile(const EngineRequest &request)
    : shown_(request.name),
      for_open_(as_sqlite_path(request.name)),
      reader_(request.reader),
      wait_ms_(request.wait_ms) {}

// A file this session made goes with it unless its commit was tried: an
// open that failed, or a session given up (on an exception) before its
// end.  It is removed before the connection lets go of any lock it holds
// where the system allows: there was no file before, and another process
// that opened it meanwhile finds it gone once it has the lock
// (still_the_same_file).
SqliteFile::~SqliteFile() {
  if (made_file_ && !commit_tried_) remove_made_file();
  close();
}

bool SqliteFile::open(std::string &identity, std::string &problem) {
  problem_ = &problem;
  identity_ = &identity;
  take_read_failure();  // forget what was noted before
  take_journal_refusal();
  if (!check_store_path(shown_, !reader_, problem)) return false;
  if (!connect()) return false;
  if (reader_ ? !check_reader() : !begin_writer()) return false;
  int rc = prepare_statements(db_, !reader_, statements_);
  return rc == SQLITE_OK || refuse_database(rc);
}

int SqliteFile::mark_before_change() {
  if (marked_) return SQLITE_OK;
  int rc = mark_session(db_, token_);
  marked_ = rc == SQLITE_OK;
  return rc;
}

int32_t SqliteFile::commit(int rc, bool read_failed) {
  read_failed_ = read_failed_ || read_failed;
  bool committing = rc == SQLITE_OK;
  commit_tried_ = committing;
  if (committing) rc = commit_now();
  if (rc == SQLITE_OK) return RECORD_STORE_OK;
  if (!committing) remove_made_file();
  return end_failed_commit(rc, committing);
}

void SqliteFile::roll_back() {
  remove_made_file();
  run_once(db_, "ROLLBACK");
}

std::string SqliteFile::reason(int rc, bool read_failed) {
  read_failed_ = read_failed_ || read_failed;
  return why(db_, rc);
}

// What the guard refused on this thread says itself what was left alone
// and what to do: a journal's place found taken only when the session's
// first change makes its journal fails that change.  Otherwise, reads that
// failed on this thread, or on another for the session, count.
std::string SqliteFile::why(sqlite3 *db, int rc) {
  bool read_failed = take_read_failure() || read_failed_;
  read_failed_ = false;
  std::string guard_refusal = take_journal_refusal();
  if (!guard_refusal.empty()) return guard_refusal;
  if (transaction_lost_)
    return "SQLite ended the session early on an error it met (such as "
           "running out of memory)";
  return database_reason(db, rc, wait_ms_, read_failed);
}

bool SqliteFile::refuse(const std::string &reason) {
  *problem_ = reason;
  return false;
}

bool SqliteFile::refuse_database(int rc) {
  return refuse(why(db_, rc));
}

void SqliteFile::close() {
  finalize_statements(statements_);
  sqlite3_close_v2(db_);
  db_ = nullptr;
  if (remove_when_closed_) remove_made_file();
}

// A store that the session made, and that is to hold nothing of it, is
// taken away, while the session still holds the write lock where the system
// lets an open file be removed: there was no file before.  Another process
// that opened it meanwhile finds it gone once it has the lock
// (still_the_same_file), and stores nothing in it.  Elsewhere it is removed
// once SQLite has closed it: another process that opened it meanwhile
// keeps it from going, and finds it empty.
void SqliteFile::remove_made_file() {
  if (!made_file_) return;
  if (db_ != nullptr && !kRemovesOpenFiles) {
    remove_when_closed_ = true;
    return;
  }
  remove_file(shown_);
  remove_file(shown_ + "-journal");
  made_file_ = false;
}

// After a COMMIT that reported an error, the file is asked whether the
// session is in it; the answer, not the error, decides what is said.
int32_t SqliteFile::end_failed_commit(int rc, bool committing) {
  std::string reason = why(db_, rc);
  run_once(db_, "ROLLBACK");
  close();
  std::string why;
  // A session that changed nothing had nothing to store.
  CommitOutcome outcome =
      committing && marked_
          ? find_commit_outcome(for_open_, token_, wait_ms_, why,
                                [&] { remove_made_file(); })
          : CommitOutcome::not_stored;
  switch (outcome) {
    case CommitOutcome::stored:
      set_last_error(shown_,
                     "the session was stored, but the system reported an "
                     "error while making it durable (" + reason +
                         "): it may be lost if the computer stops before "
                         "the disk has written it");
      return RECORD_STORE_NOT_DURABLE;
    case CommitOutcome::not_stored:
      set_last_error(shown_, reason + "; nothing of this session was stored");
      return RECORD_STORE_FAILED;
    case CommitOutcome::unknown: break;
  }
  set_last_error(shown_,
                 reason + "; whether the session was stored could not be "
                          "found out (" + why +
                     "): the next session or a dump will show it");
  return RECORD_STORE_OUTCOME_UNKNOWN;
}

bool SqliteFile::connect() {
  int flags = reader_ ? SQLITE_OPEN_READONLY
                      : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  // Each connection is used by one thread at a time (one handle, calls
  // never overlapping), so SQLite's own locking of it is not needed.
  flags |= SQLITE_OPEN_NOMUTEX;
  SystemError ignored = 0;
  bool existed = path_kind(shown_, ignored) != PathKind::missing;
  int rc = sqlite3_open_v2(for_open_.c_str(), &db_, flags, guarded_vfs());
  made_file_ = !existed && !reader_;
  if (rc != SQLITE_OK) return refuse_database(rc);
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, wait_ms_);
  if (!reader_) sqlite3_commit_hook(db_, commit_allowed, this);
  return true;
}

// SQLite ends a writer's transaction by itself on some errors (out of
// memory while a statement ends), and what the statement goes on to write
// is then committed at once, outside the session: its items without its
// groups.  Only the commits made here happen; any other is undone.
int SqliteFile::commit_allowed(void *file) {
  SqliteFile &self = *static_cast<SqliteFile *>(file);
  if (self.committing_) return 0;
  self.transaction_lost_ = true;
  return 1;
}

int SqliteFile::commit_now() {
  committing_ = true;
  int rc = run_once(db_, "COMMIT");
  committing_ = false;
  return rc;
}

int SqliteFile::read_schema(FileSchema &schema) {
  int rc = run_once(db_, "BEGIN");
  if (rc == SQLITE_OK) rc = read_file_schema(db_, schema);
  run_once(db_, "COMMIT");
  return rc;
}

// Plays back the journal of a session cut off in its commit, which SQLite
// does only on a connection that may write, and before anyone may read.
int SqliteFile::undo_cut_off_session() {
  sqlite3 *db = nullptr;
  int rc = sqlite3_open_v2(for_open_.c_str(), &db,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                           guarded_vfs());
  if (rc == SQLITE_OK) {
    sqlite3_busy_timeout(db, wait_ms_);
    rc = run_once(db, "SELECT count(*) FROM sqlite_schema");
  }
  sqlite3_close_v2(db);
  return rc;
}

bool SqliteFile::check_reader() {
  FileSchema schema{};
  int rc = read_schema(schema);
  if (rc == SQLITE_READONLY_ROLLBACK && undo_cut_off_session() == SQLITE_OK)
    rc = read_schema(schema);
  if (rc != SQLITE_OK) return refuse_database(rc);
  if (schema.kind == FileKind::empty)
    return refuse("not a record store yet: the file is empty");
  if (!check_kind(schema)) return false;
  // Told on success, for the host to warn about.
  if (!schema.extras.empty())
    *problem_ = schema.extras + "; it is read as it is, but not written to";
  return true;
}

bool SqliteFile::begin_writer() {
  sqlite3 *db = db_;
  if (sqlite3_db_readonly(db, "main") == 1)
    return refuse("the file cannot be written (it is read-only)");
  // Waiting for our own session would only run out the wait bound.
  file_key_ = file_identity(shown_);
  if (!file_key_.empty()) {
    *identity_ = "sqlite:" + file_key_;
    if (has_session_on(*identity_))
      return refuse("this process has a session open on this store already");
  }
  std::string folder = folder_of(shown_), problem;
  if (!check_free_space(folder, problem)) return refuse(problem);

  // Only a new file takes the page size; an existing one keeps its own.
  // The cache size comes after it, as SQLite turns it into a number of
  // pages of the size in force at the time.
  int rc = run_once(db, kNewFilePageSize);
  if (rc == SQLITE_OK) rc = run_once(db, kWriterCacheSize);
  // EXTRA, not just FULL: the journal's deletion is what commits, and only
  // EXTRA syncs the folder after it, so a commit survives a power cut.
  if (rc == SQLITE_OK) rc = run_once(db, "PRAGMA synchronous = EXTRA");
  // The write lock from now until store_close: sessions of different
  // processes queue here, within the wait bound.
  if (rc == SQLITE_OK) rc = run_once(db, "BEGIN IMMEDIATE");
  if (rc == SQLITE_OK && !still_the_same_file())
    return refuse("the store was taken away while this session waited "
                  "for it (a session that failed to create it); run again");
  FileSchema schema{};
  if (rc == SQLITE_OK) rc = read_file_schema(db, schema);
  if (rc != SQLITE_OK) return refuse_database(rc);
  if (schema.kind != FileKind::empty) made_file_ = false;  // made meanwhile
  if (!schema.extras.empty())
    return refuse("not a record store as this program makes it: " +
                  schema.extras + "; it can be read, but not written to; "
                  "the file was left as it is");
  // An older store is brought up to date by the session that first writes
  // it, and only if that session is kept: a discarded or failed one leaves
  // the file as it was.
  if (schema.kind == FileKind::older) {
    rc = upgrade_schema(db, schema.version, new_identity());
    return rc == SQLITE_OK || refuse_database(rc);
  }
  if (schema.kind != FileKind::empty) return check_kind(schema);

  // A new store gets its tables in a transaction of their own, so that a
  // full disk or unwritable place shows here rather than at store_close.
  // The folder is synced first, so that the new file's name is on disk
  // once its contents are; a failure is met while the lock is held.
  rc = create_schema(db, new_identity());
  if (rc != SQLITE_OK)
    return refuse(why(db, rc) +
                  "; the store could not be created");
  if (SystemError error = sync_folder(folder))
    return refuse("the store could not be created: " + system_reason(error));
  rc = commit_now();
  if (rc != SQLITE_OK) {
    // The file may hold the new tables, but nothing of a session.
    std::string reason = why(db, rc);
    return refuse(reason + "; the store could not be created");
  }
  rc = run_once(db, "BEGIN IMMEDIATE");
  if (rc != SQLITE_OK) return refuse_database(rc);
  return true;
}

// Whether the path still names the file this connection has open.
bool SqliteFile::still_the_same_file() const {
  return file_key_.empty() || file_identity(shown_) == file_key_;
}

bool SqliteFile::check_kind(const FileSchema &schema) {
  switch (schema.kind) {
    case FileKind::store:
    case FileKind::older: return true;
    case FileKind::foreign:
      return refuse("not a record store: it is a database of another kind");
    case FileKind::newer:
      return refuse("the store was made by a newer version of this program "
                    "(schema version " + std::to_string(schema.version) +
                    "; this one knows up to " +
                    std::to_string(kSchemaVersion) + ")");
    case FileKind::unknown:
      return refuse("not a record store: it has the unknown schema version " +
                    std::to_string(schema.version));
    case FileKind::cut_short:
      return refuse("the store is damaged: the file is shorter than it "
                    "says it is, so part of it has been lost");
    case FileKind::altered:
      return refuse("not a record store as this program makes it: " +
                    schema.difference + "; the file was left as it is");
    case FileKind::empty: break;
  }
  return refuse("not a record store");
}

}  // namespace record_store
