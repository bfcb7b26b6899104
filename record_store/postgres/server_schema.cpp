/*
 * Recognises a store's three tables in the connection's current schema, or creates them when none
 * is there. Creation records a digest of the layout as the server's catalog describes it, and each
 * later opening computes the digest again and compares the two. Nothing here begins or ends a
 * transaction: the caller has one open, and commits or rolls back what was done.
 */
#include "server_schema.h"

#include <cstring>

namespace record_store::postgres {
namespace {

constexpr const char *kApplication = "record_store";

// Run in this order: record_item refers to record_group, which must exist by then.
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

// How many of the three tables the schema has, and the digest of their
// columns, types and constraints.
constexpr const char *kLayout =
    "WITH ours AS (SELECT oid, relname, relkind FROM pg_class"
    "  WHERE relnamespace = current_schema()::regnamespace"
    "  AND relname IN ('record_store_meta', 'record_group', 'record_item')),"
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

// The lines are sorted in the C collation before they are hashed, so neither the order of catalog
// rows nor the database's locale changes the digest. Plain indexes add no line, while an added
// column or constraint does.
bool read_layout(Connection &connection, int64_t &tables, std::string &digest) {
  Result result = connection.run(kLayout);
  if (result == nullptr) return false;
  tables = integer_at(result.get(), 0, 0);
  digest = bytes_at(result.get(), 0, 1);
  return true;
}

bool fail(Connection &connection, std::string &problem) {
  problem = connection.failure();
  return false;
}

bool create(Connection &connection, std::string &problem) {
  for (const char *sql : kTables)
    if (!connection.command(sql)) return fail(connection, problem);
  // Read back from the catalog rather than worked out from the SQL above, so that the stored
  // digest and later ones come from the same query.
  int64_t tables = 0;
  std::string digest;
  if (!read_layout(connection, tables, digest)) return fail(connection, problem);
  Int4 version(kServerSchemaVersion);
  if (!connection.command(
          "INSERT INTO record_store_meta(application, version, layout)"
          " VALUES ($1, $2, $3)",
          {{kApplication, static_cast<int>(std::strlen(kApplication))},
           version.param(),
           {digest.data(), static_cast<int>(digest.size())}}))
    return fail(connection, problem);
  return true;
}

}  // namespace

bool prepare_schema(Connection &connection, bool may_create,
                    SchemaState &state, std::string &problem) {
  // Callers should trust the state only along with a true result, since the failures below leave
  // it at ready.
  state = SchemaState::ready;
  int64_t tables = 0;
  std::string digest;
  if (!read_layout(connection, tables, digest)) return fail(connection, problem);
  if (tables == 0) {
    state = may_create ? SchemaState::created : SchemaState::absent;
    // Finding no tables is a success for a caller that may not create them; absent tells it so.
    return !may_create || create(connection, problem);
  }
  const std::string foreign =
      "not a record store: the database has tables of a store's names that "
      "are not one";
  // One or two of the names taken means that other tables are in the way, and nothing is created
  // beside them.
  if (tables != 3) {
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
  // The version must be a binary field of exactly 4 bytes before read_int4 may read it; a NULL
  // (length 0) or a bigint (length 8) stops here.
  if (pq().PQntuples(rows) != 1 || pq().PQfformat(rows, 1) != 1 ||
      pq().PQgetlength(rows, 0, 1) != 4 ||
      bytes_at(rows, 0, 0) != kApplication) {
    problem = foreign;
    return false;
  }
  int version = read_int4(pq().PQgetvalue(rows, 0, 1));
  // Tested before the digest, because a newer version may have another layout and should be
  // reported as newer, not as changed.
  if (version > kServerSchemaVersion) {
    problem = "the store was made by a newer version of this program (schema "
              "version " + std::to_string(version) + "; this one knows up to " +
              std::to_string(kServerSchemaVersion) + ")";
    return false;
  }
  if (version != kServerSchemaVersion) {
    problem = "not a record store: it has the unknown schema version " +
              std::to_string(version);
    return false;
  }
  if (bytes_at(rows, 0, 2) != digest) {
    problem = "the store's tables have been changed since it was made, so "
              "they are not those of a record store any more";
    return false;
  }
  return true;
}

}  // namespace record_store::postgres
