#include "schema.h"

#include <cstdint>
#include <string>

#include "statements.h"

namespace record_store {
namespace {

// "RcSt": what marks a file as one of ours.
constexpr int64_t kApplicationId = 0x52635374;

const char *const kTables[] = {
    "CREATE TABLE record_group("
    " id INTEGER PRIMARY KEY CHECK (id BETWEEN 1 AND 4294967295),"
    " code BLOB NOT NULL UNIQUE CHECK (length(code) = 8),"
    " text BLOB NOT NULL CHECK (length(text) = 80))",
    // Items are checked by the code that saves them, as checks here would
    // slow down every insert of a large script.
    "CREATE TABLE record_item("
    " group_id INTEGER NOT NULL REFERENCES record_group(id),"
    " number INTEGER NOT NULL,"
    " text BLOB NOT NULL,"
    " type INTEGER NOT NULL,"
    " value0 INTEGER, value1 INTEGER, value2 INTEGER,"
    " PRIMARY KEY (group_id, number)) WITHOUT ROWID",
    // The last sessions that committed, each with a random token, so that a
    // session whose COMMIT reports an error can look for itself.  The
    // store's identity lives in this table's definition, which is on the
    // file's first page: see journal_guard.h.
    "CREATE TABLE record_session("
    " serial INTEGER PRIMARY KEY,"
    " token INTEGER NOT NULL,"
    " store TEXT NOT NULL DEFAULT '" STORE_IDENTITY_MARK "%s')",
};

int read_integer(sqlite3 *db, const char *sql, int64_t &value) {
  sqlite3_stmt *statement = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
  if (rc == SQLITE_OK) {
    rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW) {
      value = sqlite3_column_int64(statement, 0);
      rc = SQLITE_OK;
    }
  }
  sqlite3_finalize(statement);
  return rc;
}

// Whether the file holds fewer bytes than its pages need.  SQLite reads the
// missing end of a page as zeros, which may pass for free space.
int is_cut_short(sqlite3 *db, bool &cut_short) {
  int64_t pages = 0, page_size = 0;
  int rc = read_integer(db, "PRAGMA page_count", pages);
  if (rc == SQLITE_OK) rc = read_integer(db, "PRAGMA page_size", page_size);
  sqlite3_file *file = nullptr;
  if (rc == SQLITE_OK)
    rc = sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file);
  sqlite3_int64 size = 0;
  if (rc == SQLITE_OK && file != nullptr && file->pMethods != nullptr)
    rc = file->pMethods->xFileSize(file, &size);
  // An empty file is a new store, whose first page exists only in memory.
  cut_short = rc == SQLITE_OK && size > 0 && size < pages * page_size;
  return rc;
}

}  // namespace

int read_file_schema(sqlite3 *db, FileSchema &schema) {
  int64_t application_id = 0, version = 0, objects = 0;
  bool cut_short = false;
  int rc = read_integer(db, "PRAGMA application_id", application_id);
  if (rc == SQLITE_OK) rc = read_integer(db, "PRAGMA user_version", version);
  if (rc == SQLITE_OK)
    rc = read_integer(db, "SELECT count(*) FROM sqlite_schema", objects);
  if (rc == SQLITE_OK) rc = is_cut_short(db, cut_short);
  if (rc != SQLITE_OK) return rc;

  schema.version = static_cast<int>(version);
  if (cut_short)
    schema.kind = FileKind::cut_short;
  else if (application_id != kApplicationId)
    schema.kind = application_id == 0 && version == 0 && objects == 0
                      ? FileKind::empty
                      : FileKind::foreign;
  else if (version > kSchemaVersion)
    schema.kind = FileKind::newer;
  else if (version < kSchemaVersion)
    schema.kind = FileKind::unknown;
  else if (!same_schema(db, schema.difference))
    schema.kind = FileKind::altered;
  else
    schema.kind = FileKind::store;
  return SQLITE_OK;
}

int create_schema(sqlite3 *db, const std::string &identity) {
  for (const char *sql : kTables) {
    std::string text = sql;
    std::string::size_type slot = text.find("%s");
    if (slot != std::string::npos) text.replace(slot, 2, identity);
    int rc = run_once(db, text.c_str());
    if (rc != SQLITE_OK) return rc;
  }
  // PRAGMA takes no parameters; the numbers are our own constants.
  const std::string mark[] = {
      "PRAGMA application_id = " + std::to_string(kApplicationId),
      "PRAGMA user_version = " + std::to_string(kSchemaVersion),
  };
  for (const std::string &sql : mark) {
    int rc = run_once(db, sql.c_str());
    if (rc != SQLITE_OK) return rc;
  }
  return SQLITE_OK;
}

}  // namespace record_store
