#include "server_schema.h"

#include <cstring>
#include <iterator>

namespace record_store::postgres {
namespace {

constexpr const char *kApplication = "record_store";

const char *const kTables[] = {
    "CREATE TABLE record_store_meta("
    " application text NOT NULL, version integer NOT NULL,"
    " layout text NOT NULL)",
    "CREATE TABLE record_group("
    " id bigint PRIMARY KEY CHECK (id BETWEEN 1 AND 4294967295),"
    " code bytea NOT NULL UNIQUE CHECK (length(code) = 8),"
    " text bytea NOT NULL CHECK (length(text) = 80))",
    "CREATE TABLE record_item("
    " group_id bigint NOT NULL REFERENCES record_group(id),"
    " number integer NOT NULL,"
    " text bytea NOT NULL CHECK (length(text) = 80),"
    " type integer NOT NULL CHECK (type BETWEEN 1 AND 6),"
    " value0 integer, value1 integer, value2 integer,"
    " PRIMARY KEY (group_id, number))",
};

// What version 2 added.  Adding the columns rewrites no row.
const char *const kHistory[] = {
    // Texts as the bytes the system and the host gave, as codes are.
    "CREATE TABLE record_session("
    " serial bigint PRIMARY KEY,"
    " started bytea NOT NULL, ended bytea NOT NULL,"
    " host bytea, user_name bytea, program bytea, lines_read bigint,"
    " groups_added bigint NOT NULL, items_added bigint NOT NULL)",
    "CREATE TABLE record_session_script("
    " session bigint NOT NULL REFERENCES record_session(serial),"
    " position integer NOT NULL, name bytea NOT NULL, size bigint NOT NULL,"
    " digest bytea NOT NULL, PRIMARY KEY (session, position))",
    "ALTER TABLE record_group ADD COLUMN session bigint",
    "ALTER TABLE record_item ADD COLUMN session bigint",
};

// The tables of each version, as the layout query names them.
constexpr const char *kTablesOf[] = {
    "",
    "'record_store_meta', 'record_group', 'record_item'",
    "'record_store_meta', 'record_group', 'record_item', 'record_session',"
    " 'record_session_script'",
};
constexpr int64_t kTableCount[] = {0, 3, 5};

// How many of a version's tables the schema has, and the digest of their
// columns, types and constraints.  The names are our own constants.
std::string layout_sql(int version) {
  return std::string(
    "WITH ours AS (SELECT oid, relname, relkind FROM pg_class"
    "  WHERE relnamespace = current_schema()::regnamespace"
    "  AND relname IN (") + kTablesOf[version] + ")),"
    " line AS ("
    "  SELECT relname || ' kind ' || relkind::text AS line FROM ours"
    "  UNION ALL SELECT relname || ' column ' || attname || ' ' ||"
    "   format_type(atttypid, atttypmod) ||"
    "   CASE WHEN attnotnull THEN ' not null' ELSE '' END"
    "   FROM ours JOIN pg_attribute ON attrelid = ours.oid"
    "   WHERE attnum > 0 AND NOT attisdropped"
    "  UNION ALL SELECT relname || ' ' || pg_get_constraintdef(k.oid)"
    "   FROM ours JOIN pg_constraint k ON k.conrelid = ours.oid)"
    " SELECT (SELECT count(*) FROM ours),"
    "  (SELECT md5(coalesce(string_agg(line, E'\\n' ORDER BY line COLLATE \"C\"),"
    "   '')) FROM line)";
}

bool read_layout(Connection &connection, int version, int64_t &tables,
                 std::string &digest) {
  Result result = connection.run(layout_sql(version).c_str());
  if (result == nullptr) return false;
  tables = integer_at(result.get(), 0, 0);
  digest = bytes_at(result.get(), 0, 1);
  return true;
}

bool fail(Connection &connection, std::string &problem) {
  problem = connection.failure();
  return false;
}

// Marks the store as of this version, with the layout it now has.
bool mark(Connection &connection, bool first, std::string &problem) {
  int64_t tables = 0;
  std::string digest;
  if (!read_layout(connection, kServerSchemaVersion, tables, digest))
    return fail(connection, problem);
  Int4 version(kServerSchemaVersion);
  Param layout{digest.data(), static_cast<int>(digest.size())};
  bool done =
      first ? connection.command(
                  "INSERT INTO record_store_meta(application, version, layout)"
                  " VALUES ($1, $2, $3)",
                  {{kApplication, static_cast<int>(std::strlen(kApplication))},
                   version.param(), layout})
            : connection.command(
                  "UPDATE record_store_meta SET version = $1, layout = $2",
                  {version.param(), layout});
  return done || fail(connection, problem);
}

bool run_all(Connection &connection, const char *const *sql, size_t count,
             std::string &problem) {
  for (size_t i = 0; i < count; i++)
    if (!connection.command(sql[i])) return fail(connection, problem);
  return true;
}

bool create(Connection &connection, std::string &problem) {
  return run_all(connection, kTables, std::size(kTables), problem) &&
         run_all(connection, kHistory, std::size(kHistory), problem) &&
         mark(connection, true, problem);
}

}  // namespace

bool prepare_schema(Connection &connection, bool may_create,
                    SchemaState &state, int &version, std::string &problem) {
  state = SchemaState::ready;
  version = kServerSchemaVersion;
  int64_t tables = 0;
  std::string digest;
  if (!read_layout(connection, kServerSchemaVersion, tables, digest))
    return fail(connection, problem);
  if (tables == 0) {
    state = may_create ? SchemaState::created : SchemaState::absent;
    return !may_create || create(connection, problem);
  }
  const std::string foreign =
      "not a record store: the database has tables of a store's names that "
      "are not one";
  if (tables != kTableCount[1] && tables != kTableCount[2]) {
    problem = foreign;
    return false;
  }
  Result meta = connection.run(
      "SELECT application, version, layout FROM record_store_meta");
  if (meta == nullptr) {
    problem = foreign;
    return false;
  }
  PGresult *rows = meta.get();
  if (pq().PQntuples(rows) != 1 || pq().PQfformat(rows, 1) != 1 ||
      pq().PQgetlength(rows, 0, 1) != 4 ||
      bytes_at(rows, 0, 0) != kApplication) {
    problem = foreign;
    return false;
  }
  version = read_int4(pq().PQgetvalue(rows, 0, 1));
  if (version > kServerSchemaVersion) {
    problem = "the store was made by a newer version of this program (schema "
              "version " + std::to_string(version) + "; this one knows up to " +
              std::to_string(kServerSchemaVersion) + ")";
    return false;
  }
  if (version < 1) {
    problem = "not a record store: it has the unknown schema version " +
              std::to_string(version);
    return false;
  }
  if (version < kServerSchemaVersion &&
      !read_layout(connection, version, tables, digest))
    return fail(connection, problem);
  if (tables != kTableCount[version] || bytes_at(rows, 0, 2) != digest) {
    problem = "the store's tables have been changed since it was made, so "
              "they are not those of a record store any more";
    return false;
  }
  if (version == kServerSchemaVersion || !may_create) return true;
  version = kServerSchemaVersion;
  return run_all(connection, kHistory, std::size(kHistory), problem) &&
         mark(connection, false, problem);
}

}  // namespace record_store::postgres
