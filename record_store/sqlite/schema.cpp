#include "schema.h"

#include <cstdint>
#include <string>

#include "statements.h"

namespace record_store {
namespace {


// What each schema version added to the one before, in order: a file of
// version N holds what the first N steps create.  A step is never changed
// once released, so that an older file and a new one of the same version
// hold the same schema.
struct Step {
  const char *const *sql;
  int count;
};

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
};

// The last sessions that committed, each with a random token, so that a
// session whose COMMIT reports an error can look for itself.  The store's
// identity, chosen when the table is made, lives in its definition, which
// is on the file's first page: see journal_check.h.
const char *const kSessions[] = {
    "CREATE TABLE record_session("
    " serial INTEGER PRIMARY KEY,"
    " token INTEGER NOT NULL,"
    " store TEXT NOT NULL DEFAULT '" STORE_IDENTITY_MARK "%s')",
};

// For people with the sqlite3 shell: codes and texts as text without their
// pad spaces, and values as dumps give them (types 3 and 4 unsigned, the
// others signed).  Nothing of ours reads them.
constexpr const char *kItemsView =
    "CREATE VIEW items_view(group_id, group_code, group_text, item_number,"
    " item_text, value_type, value_1, value_2, value_3) AS SELECT"
    " g.id, rtrim(CAST(g.code AS TEXT), ' '), rtrim(CAST(g.text AS TEXT), ' '),"
    " i.number, rtrim(CAST(i.text AS TEXT), ' '), i.type,"
    " CASE WHEN i.type IN (3, 4) THEN i.value0 & 4294967295 ELSE i.value0 END,"
    " CASE WHEN i.type IN (3, 4) THEN i.value1 & 4294967295 ELSE i.value1 END,"
    " CASE WHEN i.type IN (3, 4) THEN i.value2 & 4294967295 ELSE i.value2 END"
    " FROM record_item AS i JOIN record_group AS g ON g.id = i.group_id";

const char *const kViews[] = {
    "CREATE VIEW groups_view(group_id, group_code, group_text) AS SELECT"
    " id, rtrim(CAST(code AS TEXT), ' '), rtrim(CAST(text AS TEXT), ' ')"
    " FROM record_group",
    kItemsView,
};

// Items move to a table of their own rowids, found by (group_id, number)
// through its unique index.  New items then go at the end of the table,
// and an update that adds a few among many rewrites only the pages of the
// index they fall in, not nearly every page of the items; lookups read the
// small index alone.  The view reads the table by name, so it is made
// again once the table has its name back.  The columns are the first
// step's, written out again, as a released step never changes.
const char *const kItemsByRowid[] = {
    "DROP VIEW items_view",
    "ALTER TABLE record_item RENAME TO record_item_before",
    "CREATE TABLE record_item("
    " group_id INTEGER NOT NULL REFERENCES record_group(id),"
    " number INTEGER NOT NULL,"
    " text BLOB NOT NULL,"
    " type INTEGER NOT NULL,"
    " value0 INTEGER, value1 INTEGER, value2 INTEGER,"
    " UNIQUE (group_id, number))",
    "INSERT INTO record_item(group_id, number, text, type, value0, value1,"
    " value2) SELECT group_id, number, text, type, value0, value1, value2"
    " FROM record_item_before ORDER BY group_id, number",
    "DROP TABLE record_item_before",
    kItemsView,
};

constexpr const char *kSessionScripts =
    "CREATE TABLE record_session_script("
    " session INTEGER NOT NULL REFERENCES record_session(serial),"
    " position INTEGER NOT NULL,"
    " name BLOB NOT NULL,"
    " size INTEGER NOT NULL,"
    " digest TEXT NOT NULL,"
    " PRIMARY KEY (session, position)) WITHOUT ROWID";

constexpr const char *kGroupsViewWithSession =
    "CREATE VIEW groups_view(group_id, group_code, group_text,"
    " added_session, added_at) AS SELECT"
    " g.id, rtrim(CAST(g.code AS TEXT), ' '), rtrim(CAST(g.text AS TEXT), ' '),"
    " g.session, s.ended"
    " FROM record_group AS g LEFT JOIN record_session AS s"
    " ON s.serial = g.session";

constexpr const char *kItemsViewWithSession =
    "CREATE VIEW items_view(group_id, group_code, group_text, item_number,"
    " item_text, value_type, value_1, value_2, value_3, added_session,"
    " added_at) AS SELECT"
    " g.id, rtrim(CAST(g.code AS TEXT), ' '), rtrim(CAST(g.text AS TEXT), ' '),"
    " i.number, rtrim(CAST(i.text AS TEXT), ' '), i.type,"
    " CASE WHEN i.type IN (3, 4) THEN i.value0 & 4294967295 ELSE i.value0 END,"
    " CASE WHEN i.type IN (3, 4) THEN i.value1 & 4294967295 ELSE i.value1 END,"
    " CASE WHEN i.type IN (3, 4) THEN i.value2 & 4294967295 ELSE i.value2 END,"
    " i.session, s.ended"
    " FROM record_item AS i JOIN record_group AS g ON g.id = i.group_id"
    " LEFT JOIN record_session AS s ON s.serial = i.session";

// Each kept session is recorded: when and where it ran, what ran it, what
// it added, and each script it applied; every group and item names the
// session that added it.  A session row without a start is one of the
// sessions before this, which kept only their tokens, and a record whose
// session is NULL was added before any was recorded.  Adding the columns
// rewrites no row, however large the store.  The views are made again to
// show the adding session.
const char *const kHistory[] = {
    "ALTER TABLE record_session ADD COLUMN started TEXT",
    "ALTER TABLE record_session ADD COLUMN ended TEXT",
    "ALTER TABLE record_session ADD COLUMN host TEXT",
    "ALTER TABLE record_session ADD COLUMN user TEXT",
    "ALTER TABLE record_session ADD COLUMN program TEXT",
    "ALTER TABLE record_session ADD COLUMN lines_read INTEGER",
    "ALTER TABLE record_session ADD COLUMN groups_added INTEGER",
    "ALTER TABLE record_session ADD COLUMN items_added INTEGER",
    kSessionScripts,
    "ALTER TABLE record_group ADD COLUMN session INTEGER",
    "ALTER TABLE record_item ADD COLUMN session INTEGER",
    "DROP VIEW groups_view",
    "DROP VIEW items_view",
    kGroupsViewWithSession,
    kItemsViewWithSession,
};

// What the steps leave, object for object, as the file keeps each
// statement after its ALTERs: a new store is made with these, and a file of
// this version is compared with them, with no need to run the steps, which
// rewrite the schema some twenty times.  A store brought up from the first
// version is tested to end with the same objects.
const char *const kCurrentSchema[] = {
    "CREATE TABLE record_group("
    " id INTEGER PRIMARY KEY CHECK (id BETWEEN 1 AND 4294967295),"
    " code BLOB NOT NULL UNIQUE CHECK (length(code) = 8),"
    " text BLOB NOT NULL CHECK (length(text) = 80), session INTEGER)",
    "CREATE TABLE record_session("
    " serial INTEGER PRIMARY KEY,"
    " token INTEGER NOT NULL,"
    " store TEXT NOT NULL DEFAULT '" STORE_IDENTITY_MARK "%s',"
    " started TEXT, ended TEXT, host TEXT, user TEXT, program TEXT,"
    " lines_read INTEGER, groups_added INTEGER, items_added INTEGER)",
    "CREATE TABLE record_item("
    " group_id INTEGER NOT NULL REFERENCES record_group(id),"
    " number INTEGER NOT NULL,"
    " text BLOB NOT NULL,"
    " type INTEGER NOT NULL,"
    " value0 INTEGER, value1 INTEGER, value2 INTEGER, session INTEGER,"
    " UNIQUE (group_id, number))",
    kSessionScripts,
    kGroupsViewWithSession,
    kItemsViewWithSession,
};

constexpr Step kSteps[] = {
    {kTables, sizeof kTables / sizeof kTables[0]},
    {kViews, sizeof kViews / sizeof kViews[0]},
    {kSessions, sizeof kSessions / sizeof kSessions[0]},
    {kItemsByRowid, sizeof kItemsByRowid / sizeof kItemsByRowid[0]},
    {kHistory, sizeof kHistory / sizeof kHistory[0]},
};
static_assert(sizeof kSteps / sizeof kSteps[0] == kSchemaVersion,
              "one step for each schema version");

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
  else if (version < kFirstSchemaVersion)
    schema.kind = FileKind::unknown;
  else if (!same_schema(db, schema.version, schema.difference, schema.extras))
    schema.kind = FileKind::altered;
  else if (version < kSchemaVersion)
    schema.kind = FileKind::older;
  else
    schema.kind = FileKind::store;
  return SQLITE_OK;
}

namespace {

int run_statements(sqlite3 *db, const Step &step, const std::string &identity) {
  for (int i = 0; i < step.count; i++) {
    std::string sql = step.sql[i];
    std::string::size_type slot = sql.find("%s");
    if (slot != std::string::npos) sql.replace(slot, 2, identity);
    int rc = run_once(db, sql.c_str());
    if (rc != SQLITE_OK) return rc;
  }
  return SQLITE_OK;
}

// Runs the steps after version from up to version to.
int run_steps(sqlite3 *db, int from, int to, const std::string &identity) {
  for (int step = from; step < to; step++)
    if (int rc = run_statements(db, kSteps[step], identity)) return rc;
  return SQLITE_OK;
}

int mark_file(sqlite3 *db) {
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

}  // namespace

int make_schema(sqlite3 *db, int version, const std::string &identity) {
  if (version == kSchemaVersion)
    return run_statements(
        db, {kCurrentSchema, sizeof kCurrentSchema / sizeof kCurrentSchema[0]},
        identity);
  return run_steps(db, 0, version, identity);
}

int upgrade_schema(sqlite3 *db, int version, const std::string &identity) {
  int rc = run_steps(db, version, kSchemaVersion, identity);
  return rc == SQLITE_OK ? mark_file(db) : rc;
}

int create_schema(sqlite3 *db, const std::string &identity) {
  int rc = make_schema(db, kSchemaVersion, identity);
  return rc == SQLITE_OK ? mark_file(db) : rc;
}

}  // namespace record_store
