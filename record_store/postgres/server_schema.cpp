#include "server_schema.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <sstream>
#include <vector>

namespace record_store::postgres {
namespace {

constexpr const char *kApplication = "record_store";

// A code or text as text without its pad spaces, when its bytes are UTF-8
// (the pattern matches exactly the well-formed sequences, in hex), else
// NULL: a text value cannot hold other bytes.
#define RECORD_STORE_PG_TEXT(column)                                         \
  "CASE WHEN encode(" column ", 'hex') ~ '^(0[1-9a-f]|[1-7][0-9a-f]"                   \
  "|(c[2-9a-f]|d[0-9a-f])[89ab][0-9a-f]|e0[ab][0-9a-f][89ab][0-9a-f]"        \
  "|(e[1-9a-c]|e[ef])[89ab][0-9a-f][89ab][0-9a-f]"                           \
  "|ed[89][0-9a-f][89ab][0-9a-f]"                                            \
  "|f0(9[0-9a-f]|[ab][0-9a-f])[89ab][0-9a-f][89ab][0-9a-f]"                  \
  "|f[1-3][89ab][0-9a-f][89ab][0-9a-f][89ab][0-9a-f]"                        \
  "|f48[0-9a-f][89ab][0-9a-f][89ab][0-9a-f])*$'"                             \
  " THEN rtrim(convert_from(" column ", 'UTF8'), ' ') END"

// Every relation of a store, as this version makes it.  Items have no
// foreign key: a key checked row by row was four fifths of the cost of a
// load, and the session, the only writer under the store's lock, checks
// the groups of each batch of items once instead (ItemCopy).
const char *const kRelations[] = {
    "CREATE TABLE record_store_meta("
    " application text NOT NULL, version integer NOT NULL,"
    " layout text NOT NULL)",
    "CREATE TABLE record_group("
    " id bigint PRIMARY KEY CHECK (id BETWEEN 1 AND 4294967295),"
    " code bytea NOT NULL UNIQUE CHECK (length(code) = 8),"
    " text bytea NOT NULL CHECK (length(text) = 80))",
    "CREATE TABLE record_item("
    " group_id bigint NOT NULL,"
    " number integer NOT NULL,"
    " text bytea NOT NULL CHECK (length(text) = 80),"
    " type integer NOT NULL CHECK (type BETWEEN 1 AND 6),"
    " value0 integer, value1 integer, value2 integer,"
    " PRIMARY KEY (group_id, number))",
    // For people who query the store, read-only: codes and texts as text
    // without their pad spaces (NULL where the bytes are not UTF-8), values
    // by name, those of types 3 and 4 unsigned.
    "CREATE VIEW groups_view(group_id, group_code, group_text) AS SELECT"
    " id, " RECORD_STORE_PG_TEXT("code") ", " RECORD_STORE_PG_TEXT("text")
    " FROM record_group LIMIT ALL",  // LIMIT: not a view that takes writes
    "CREATE VIEW items_view(group_id, group_code, group_text, item_number,"
    " item_text, value_type, value_1, value_2, value_3) AS SELECT"
    " g.id, " RECORD_STORE_PG_TEXT("g.code") ", " RECORD_STORE_PG_TEXT("g.text")
    ", i.number, " RECORD_STORE_PG_TEXT("i.text") ", i.type,"
    " CASE WHEN i.type IN (3, 4) THEN i.value0::bigint & 4294967295"
    " ELSE i.value0 END,"
    " CASE WHEN i.type IN (3, 4) THEN i.value1::bigint & 4294967295"
    " ELSE i.value1 END,"
    " CASE WHEN i.type IN (3, 4) THEN i.value2::bigint & 4294967295"
    " ELSE i.value2 END"
    " FROM record_item AS i JOIN record_group AS g ON g.id = i.group_id",
};

// The one step from version 1, whose items had a foreign key, to 2.  The
// key's name is read from the catalogue, never from outside.
const char *const kFromVersion1[] = {
    "DO $$ BEGIN EXECUTE (SELECT format('ALTER TABLE record_item DROP"
    " CONSTRAINT %I', conname) FROM pg_constraint WHERE conrelid ="
    " 'record_item'::regclass AND contype = 'f'); END $$",
    kRelations[3],
    kRelations[4],
};

// The relations of a store, found in the schema NS stands for.
constexpr const char *kOurs =
    "WITH ours AS (SELECT oid, relname, relkind, relpersistence,"
    "  relrowsecurity, relforcerowsecurity, relispartition, reloptions"
    "  FROM pg_class WHERE relnamespace = NS AND relname IN"
    "  ('record_store_meta', 'record_group', 'record_item', 'groups_view',"
    "  'items_view'))";

// One line for each thing that makes a relation what it is: kind,
// persistence (a temporary table, which the expected layout is made of,
// counts as logged), row-level security, partitioning, options, columns
// and their defaults, constraints, indexes, triggers, rules, policies,
// inheritance and views' definitions.  Names of the schema are taken out.
constexpr const char *kLayoutLines =
    ", line AS ("
    "  SELECT relname || ' is ' || relkind::text || ' persistence ' ||"
    "   CASE relpersistence WHEN 't' THEN 'p' ELSE relpersistence::text END"
    "   || ' security ' || relrowsecurity::text || relforcerowsecurity::text"
    "   || ' partition ' || relispartition::text || ' options ' ||"
    "   coalesce(array_to_string(reloptions, ','), '') AS line FROM ours"
    "  UNION ALL SELECT relname || ' column ' || attname || ' ' ||"
    "   format_type(atttypid, atttypmod) ||"
    "   CASE WHEN attnotnull THEN ' not null' ELSE '' END ||"
    "   coalesce(' default ' || pg_get_expr(d.adbin, d.adrelid), '') ||"
    "   ' ' || attidentity::text || attgenerated::text"
    "   FROM ours JOIN pg_attribute a ON attrelid = ours.oid"
    "   LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum"
    "   WHERE attnum > 0 AND NOT attisdropped"
    "  UNION ALL SELECT relname || ' constraint ' || conname || ' ' ||"
    "   pg_get_constraintdef(k.oid)"
    "   FROM ours JOIN pg_constraint k ON k.conrelid = ours.oid"
    "  UNION ALL SELECT relname || ' ' || regexp_replace("
    "   pg_get_indexdef(indexrelid), ' ON \\S+ ', ' ON ')"
    "   FROM ours JOIN pg_index ON indrelid = ours.oid"
    "  UNION ALL SELECT relname || ' ' || regexp_replace("
    "   pg_get_triggerdef(t.oid), ' ON \\S+ ', ' ON ')"
    "   FROM ours JOIN pg_trigger t ON tgrelid = ours.oid WHERE NOT tgisinternal"
    "  UNION ALL SELECT relname || ' rule ' || rulename || ' ' || ev_type::text"
    "   FROM ours JOIN pg_rewrite ON ev_class = ours.oid"
    "  UNION ALL SELECT relname || ' policy ' || polname"
    "   FROM ours JOIN pg_policy ON polrelid = ours.oid"
    "  UNION ALL SELECT relname || ' inherits from ' || inhparent::regclass::text"
    "   FROM ours JOIN pg_inherits ON inhrelid = ours.oid"
    "  UNION ALL SELECT relname || ' is inherited by ' || inhrelid::regclass::text"
    "   FROM ours JOIN pg_inherits ON inhparent = ours.oid"
    "  UNION ALL SELECT relname || ' view ' ||"
    "   regexp_replace(pg_get_viewdef(ours.oid), '\\s+', ' ', 'g')"
    "   FROM ours WHERE relkind = 'v')"
    " SELECT (SELECT count(*) FROM ours),"
    "  (SELECT coalesce(string_agg(line, E'\\n' ORDER BY line COLLATE \"C\"),"
    "   '') FROM line)";

// Version 1's digest of its three tables, as it was made then.
constexpr const char *kVersion1Digest =
    ", line AS ("
    "  SELECT relname || ' kind ' || relkind::text AS line FROM ours"
    "   WHERE relkind = 'r'"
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

constexpr const char *kStoreSchema = "current_schema()::regnamespace";
constexpr const char *kTemporarySchema = "pg_my_temp_schema()";

// The relations of a store in that schema, and what describe says of them.
bool read_layout(Connection &connection, const char *schema,
                 const char *describe, int64_t &relations, std::string &layout) {
  std::string sql = std::string(kOurs) + describe;
  sql.replace(sql.find("NS"), 2, schema);
  Result result = connection.run(sql.c_str());
  if (result == nullptr) return false;
  relations = integer_at(result.get(), 0, 0);
  layout = bytes_at(result.get(), 0, 1);
  return true;
}

bool fail(Connection &connection, std::string &problem) {
  problem = connection.failure();
  return false;
}

bool run_all(Connection &connection, const char *const *sql, size_t count,
             bool temporary, std::string &problem) {
  for (size_t i = 0; i < count; i++) {
    std::string statement = sql[i];
    if (temporary) statement.insert(std::strlen("CREATE "), "TEMPORARY ");
    if (!connection.command(statement.c_str())) return fail(connection, problem);
  }
  return true;
}

// The layout this version makes: its relations made as temporary ones,
// read, and taken away again, inside the session's transaction.
bool expected_layout(Connection &connection, std::string &layout,
                     std::string &problem) {
  int64_t relations = 0;
  if (!connection.command("SAVEPOINT expected_layout") ||
      !run_all(connection, kRelations, std::size(kRelations), true, problem) ||
      !read_layout(connection, kTemporarySchema, kLayoutLines, relations, layout))
    return problem.empty() ? fail(connection, problem) : false;
  if (!connection.command("ROLLBACK TO SAVEPOINT expected_layout") ||
      !connection.command("RELEASE SAVEPOINT expected_layout"))
    return fail(connection, problem);
  return true;
}

std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

// "" when the layouts are the same; else what the store has or lacks.
std::string difference(const std::string &found, const std::string &made) {
  std::vector<std::string> has = lines_of(found), should = lines_of(made);
  for (const std::string &line : has)
    if (!std::binary_search(should.begin(), should.end(), line))
      return "it has " + line + ", which a record store has not";
  for (const std::string &line : should)
    if (!std::binary_search(has.begin(), has.end(), line))
      return "it lacks " + line;
  return found == made ? "" : "its layout is not the one it was made with";
}

bool changed(const std::string &what, std::string &problem) {
  problem = "the store's tables have been changed since it was made, so "
            "they are not those of a record store any more: " + what;
  return false;
}

bool write_mark(Connection &connection, const std::string &layout,
                bool first, std::string &problem) {
  Int4 version(kServerSchemaVersion);
  const char *sql =
      first ? "INSERT INTO record_store_meta(application, version, layout)"
              " VALUES ($1, $2, $3)"
            : "UPDATE record_store_meta SET version = $2, layout = $3"
              " WHERE application = $1";
  if (!connection.command(
          sql, {{kApplication, static_cast<int>(std::strlen(kApplication))},
                version.param(),
                {layout.data(), static_cast<int>(layout.size())}}))
    return fail(connection, problem);
  return true;
}

bool create(Connection &connection, std::string &problem) {
  int64_t relations = 0;
  std::string layout;
  if (!run_all(connection, kRelations, std::size(kRelations), false, problem))
    return false;
  if (!read_layout(connection, kStoreSchema, kLayoutLines, relations, layout))
    return fail(connection, problem);
  return write_mark(connection, layout, true, problem);
}

// A store of version 1, checked as version 1 checked it, and brought up
// to this version when the session may write.
bool from_version1(Connection &connection, bool may_write,
                   const std::string &digest_made, std::string &problem) {
  int64_t relations = 0;
  std::string digest;
  if (!read_layout(connection, kStoreSchema, kVersion1Digest, relations, digest))
    return fail(connection, problem);
  if (relations != 3 || digest != digest_made)
    return changed("its tables are not those version 1 made", problem);
  if (!may_write) return true;
  std::string made, layout;
  if (!run_all(connection, kFromVersion1, std::size(kFromVersion1), false, problem) ||
      !expected_layout(connection, made, problem))
    return false;
  if (!read_layout(connection, kStoreSchema, kLayoutLines, relations, layout))
    return fail(connection, problem);
  std::string what = difference(layout, made);
  if (!what.empty()) return changed(what, problem);
  return write_mark(connection, layout, false, problem);
}

}  // namespace

bool prepare_schema(Connection &connection, bool may_create,
                    SchemaState &state, std::string &problem) {
  state = SchemaState::ready;
  int64_t relations = 0;
  std::string layout;
  if (!read_layout(connection, kStoreSchema, kLayoutLines, relations, layout))
    return fail(connection, problem);
  if (relations == 0) {
    state = may_create ? SchemaState::created : SchemaState::absent;
    return !may_create || create(connection, problem);
  }
  const std::string foreign =
      "not a record store: the database has tables of a store's names that "
      "are not one";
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
  int version = read_int4(pq().PQgetvalue(rows, 0, 1));
  if (version > kServerSchemaVersion) {
    problem = "the store was made by a newer version of this program (schema "
              "version " + std::to_string(version) + "; this one knows up to " +
              std::to_string(kServerSchemaVersion) + ")";
    return false;
  }
  if (version == 1) return from_version1(connection, may_create, bytes_at(rows, 0, 2), problem);
  if (version != kServerSchemaVersion) {
    problem = "not a record store: it has the unknown schema version " +
              std::to_string(version);
    return false;
  }
  std::string what = difference(layout, bytes_at(rows, 0, 2));
  return what.empty() || changed(what, problem);
}

}  // namespace record_store::postgres
