// Opening a session (store_open, record_store_open_reader) and ending one
// (store_close).
#include <sys/stat.h>

#include <memory>
#include <mutex>
#include <string>

#include "failure_text.h"
#include "file_checks.h"
#include "operations.h"
#include "record_store_host.h"
#include "schema.h"
#include "session_table.h"
#include "settings.h"

namespace record_store {
namespace {

// 8 MiB of pages: memory stays flat however long the script.  A session
// that changes more writes some pages into the file before it commits; the
// journal still undoes them if it never does.
constexpr const char *kWriterCacheSize = "PRAGMA cache_size = -8192";

// Larger pages than SQLite's 4 KiB: fewer of them to split and write, about
// a tenth less work for every item a session adds.
constexpr const char *kNewFilePageSize = "PRAGMA page_size = 16384";

class Opening {
 public:
  Opening(const char *path, bool reader) : file_(store_file(path)) {
    session_ = std::make_unique<Session>();
    session_->path = file_.shown;
    session_->reader = reader;
  }

  // Opens the session; false with the reason in record_store_last_error().
  bool open() {
    std::string problem;
    if (!wait_setting(session_->wait_ms, problem) ||
        !check_store_path(file_.shown, !session_->reader, problem))
      return refuse(problem);
    if (!connect()) return false;
    if (session_->reader ? !check_reader() : !begin_writer()) return false;
    int rc = prepare_statements(session_->db, session_->statements);
    if (rc != SQLITE_OK) return refuse_database(rc);
    session_->numbers.attach(session_->statements.numbers_from);
    session_->batch.attach(session_->statements.insert_item,
                           session_->statements.insert_items);
    if (!session_->reader && !find_first_added_group()) return false;
    return true;
  }

  // Hands the open session to the session table.
  int32_t register_session(uint32_t &handle) {
    Session *session = session_.get();
    std::lock_guard<std::mutex> lock(session_table_lock());
    if (!add_session(session_)) {
      refuse("too many stores are open in this process (at most " +
             std::to_string(kMaxSessions) + ")");
      return RECORD_STORE_FAILED;
    }
    handle = session->handle;
    return RECORD_STORE_OK;
  }

 private:
  bool refuse(const std::string &reason) {
    set_last_error(file_.shown, reason);
    return false;
  }

  bool refuse_database(int rc) {
    return refuse(database_reason(session_->db, rc, session_->wait_ms));
  }

  bool connect() {
    int flags = session_->reader ? SQLITE_OPEN_READONLY
                                 : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    // Each connection is used by one thread at a time (one handle, calls
    // never overlapping), so SQLite's own locking of it is not needed.
    flags |= SQLITE_OPEN_NOMUTEX;
    int rc = sqlite3_open_v2(file_.for_open.c_str(), &session_->db, flags,
                             nullptr);
    if (rc != SQLITE_OK) return refuse_database(rc);
    sqlite3_extended_result_codes(session_->db, 1);
    sqlite3_busy_timeout(session_->db, session_->wait_ms);
    return true;
  }

  int read_schema(FileSchema &schema) {
    int rc = run_once(session_->db, "BEGIN");
    if (rc == SQLITE_OK) rc = read_file_schema(session_->db, schema);
    run_once(session_->db, "COMMIT");
    return rc;
  }

  // Plays back the journal of a session cut off in its commit, which SQLite
  // does only on a connection that may write, and before anyone may read.
  int undo_cut_off_session() {
    sqlite3 *db = nullptr;
    int rc = sqlite3_open_v2(file_.for_open.c_str(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    if (rc == SQLITE_OK) {
      sqlite3_busy_timeout(db, session_->wait_ms);
      rc = run_once(db, "SELECT count(*) FROM sqlite_schema");
    }
    sqlite3_close_v2(db);
    return rc;
  }

  bool check_reader() {
    FileSchema schema{};
    int rc = read_schema(schema);
    if (rc == SQLITE_READONLY_ROLLBACK && undo_cut_off_session() == SQLITE_OK)
      rc = read_schema(schema);
    if (rc != SQLITE_OK) return refuse_database(rc);
    if (schema.kind == FileKind::empty)
      return refuse("not a record store yet: the file is empty");
    return check_kind(schema);
  }

  bool begin_writer() {
    sqlite3 *db = session_->db;
    if (sqlite3_db_readonly(db, "main") == 1)
      return refuse("the file cannot be written (it is read-only)");
    // Waiting for our own session would only run out the wait bound.
    struct stat info;
    if (stat(file_.shown.c_str(), &info) == 0) {
      std::lock_guard<std::mutex> lock(session_table_lock());
      if (session_on_file(info.st_dev, info.st_ino) != nullptr)
        return refuse("this process has a session open on this store already");
      session_->device = info.st_dev;
      session_->inode = info.st_ino;
    }
    std::string folder = folder_of(file_.shown), problem;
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
    FileSchema schema{};
    if (rc == SQLITE_OK) rc = read_file_schema(db, schema);
    if (rc != SQLITE_OK) return refuse_database(rc);
    // An older store is brought up to date by the session that first writes
    // it, and only if that session is kept: a discarded or failed one leaves
    // the file as it was.
    if (schema.kind == FileKind::older) {
      rc = upgrade_schema(db, schema.version);
      return rc == SQLITE_OK || refuse_database(rc);
    }
    if (schema.kind != FileKind::empty) return check_kind(schema);

    // A new store gets its tables in a transaction of their own, so that a
    // full disk or unwritable place shows here rather than at store_close.
    rc = create_schema(db);
    if (rc == SQLITE_OK) rc = run_once(db, "COMMIT");
    if (rc != SQLITE_OK) {
      run_once(db, "ROLLBACK");
      return refuse(database_reason(db, rc, session_->wait_ms) +
                    "; the store could not be created");
    }
    if (int error = sync_folder(folder))
      return refuse("the store could not be created: " + system_reason(error));
    rc = run_once(db, "BEGIN IMMEDIATE");
    if (rc != SQLITE_OK) return refuse_database(rc);
    return true;
  }

  bool check_kind(const FileSchema &schema) {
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
      case FileKind::empty: break;
    }
    return refuse("not a record store");
  }

  bool find_first_added_group() {
    sqlite3_stmt *query = session_->statements.highest_group;
    StatementUse use(query);
    int rc = sqlite3_step(query);
    if (rc != SQLITE_ROW) return refuse_database(rc);
    session_->first_added_group = sqlite3_column_int64(query, 0) + 1;
    return true;
  }

  StoreFile file_;
  std::unique_ptr<Session> session_;
};

int32_t open_session(const char *path, bool reader, uint32_t *handle) {
  if (handle == nullptr) {
    set_last_error(reader ? "record_store_open_reader" : "store_open",
                   "no place was given for the handle");
    return RECORD_STORE_BAD_ARGUMENT;
  }
  *handle = 0;
  Opening opening(path, reader);
  if (!opening.open()) return RECORD_STORE_FAILED;
  int32_t result = opening.register_session(*handle);
  if (result == RECORD_STORE_OK) clear_last_error();
  return result;
}

}  // namespace

int32_t store_open(uint32_t *handle) {
  return open_session(nullptr, false, handle);
}

int32_t store_close(uint32_t handle) {
  std::unique_ptr<Session> session;
  {
    std::lock_guard<std::mutex> lock(session_table_lock());
    session = remove_session(handle);
  }
  if (session == nullptr) return RECORD_STORE_BAD_HANDLE;
  if (session->reader) return RECORD_STORE_OK;
  session->numbers.stop();
  if (session->failed || session->discard) {
    run_once(session->db, "ROLLBACK");
    return session->failed ? RECORD_STORE_FAILED : RECORD_STORE_OK;
  }
  int rc = flush_items(*session);
  if (rc == SQLITE_OK) rc = run_once(session->db, "COMMIT");
  if (rc == SQLITE_OK) return RECORD_STORE_OK;
  set_last_error(session->path,
                 database_reason(session->db, rc, session->wait_ms) +
                     "; nothing of this session was stored");
  run_once(session->db, "ROLLBACK");
  return RECORD_STORE_FAILED;
}

}  // namespace record_store

extern "C" int32_t record_store_open_reader(const char *path,
                                            uint32_t *handle) {
  return record_store::open_session(path, true, handle);
}
