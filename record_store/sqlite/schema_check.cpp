// A store's identity, and the exact comparison of a file's schema with the
// one this library makes.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>

#include "schema.h"

namespace record_store {
namespace {

struct SchemaObject {
  std::string type;
  std::string table;
  std::string sql;  // with runs of white space made one space
};

using SchemaObjects = std::map<std::string, SchemaObject>;

// White space in front is dropped, as space is only set once out holds something, and white space
// at the end is never written: "  a   b " becomes "a b". SQLite keeps no statement for the indexes
// behind UNIQUE and PRIMARY KEY, so a null text gives an empty string.
std::string single_spaced(const unsigned char *text) {
  std::string out;
  if (text == nullptr) return out;
  bool space = false;
  for (; *text != '\0'; text++) {
    if (std::isspace(*text)) {
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += static_cast<char>(*text);
  }
  return out;
}

// Setting rc back to SQLITE_OK after each row keeps the loop going; it ends with SQLITE_DONE,
// which counts as success, or with the error to return.
int read_objects(sqlite3 *db, SchemaObjects &objects) {
  sqlite3_stmt *query = nullptr;
  int rc = sqlite3_prepare_v2(
      db, "SELECT type, name, tbl_name, sql FROM main.sqlite_schema", -1,
      &query, nullptr);
  while (rc == SQLITE_OK && (rc = sqlite3_step(query)) == SQLITE_ROW) {
    // Copies at once, as SQLite may free a column's text at the next step.
    auto text = [&](int column) {
      const unsigned char *value = sqlite3_column_text(query, column);
      return std::string(value != nullptr ? reinterpret_cast<const char *>(value)
                                          : "");
    };
    objects[text(1)] =
        SchemaObject{text(0), text(2), single_spaced(sqlite3_column_text(query, 3))};
    rc = SQLITE_OK;
  }
  sqlite3_finalize(query);
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// A store's identity is part of the DEFAULT in record_session, so the expected schema has to be
// made with the file's own, or the two definitions would differ in those digits.
std::string file_identity(const SchemaObjects &objects) {
  auto session = objects.find("record_session");
  if (session == objects.end()) return "";
  const std::string &sql = session->second.sql;
  return identity_in(reinterpret_cast<const unsigned char *>(sql.data()),
                     sql.size());
}

struct Connection {
  sqlite3 *db = nullptr;
  ~Connection() { sqlite3_close_v2(db); }
};

// What a store of this version and identity holds.
int expected_objects(int version, const std::string &identity,
                     SchemaObjects &objects) {
  // Made in memory by running SQL and read back through read_objects(), so that SQLite's automatic
  // indexes and its rewriting of statements after ALTER TABLE appear here as they do in a file.
  // The destructor closes the connection on every return, after a failed open too.
  Connection memory;
  int rc = sqlite3_open_v2(":memory:", &memory.db,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY, nullptr);
  if (rc == SQLITE_OK) rc = make_schema(memory.db, version, identity);
  if (rc == SQLITE_OK) rc = read_objects(memory.db, objects);
  return rc;
}

// An index, trigger or view is used by nothing this program reads, so a
// reader may pass over one that it does not make.  A writer may not: a
// trigger or unique index would act on what it adds.
bool reader_may_pass_over(const SchemaObject &object) {
  return object.type == "index" || object.type == "trigger" ||
         object.type == "view";
}

// The name as SQL takes it: as it is when it is a plain word, else quoted.
std::string sql_name(const std::string &name) {
  // The name by_type is plain and stays as it is, while order, a keyword, and 2nd, which begins
  // with a digit, are quoted. A quote inside a name is doubled.
  bool plain = !name.empty() && !std::isdigit(static_cast<unsigned char>(name[0])) &&
               sqlite3_keyword_check(name.data(), static_cast<int>(name.size())) == 0;
  for (char c : name)
    plain = plain && (std::isalnum(static_cast<unsigned char>(c)) || c == '_');
  if (plain) return name;
  std::string quoted = "\"";
  for (char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

std::string what_it_is(const std::string &name, const SchemaObject &object) {
  return object.type + " " + sql_name(name) +
         (object.table != name ? " on " + sql_name(object.table) : "");
}

// The objects of the file that this program does not make and a reader may
// pass over, each with the statement that removes it.
std::string extra_objects(const SchemaObjects &file,
                          const SchemaObjects &expected) {
  std::string extras;
  for (const auto &[name, object] : file) {
    // An extra table needs no entry: same_schema() asks for extras only when first_difference()
    // found nothing, and that reports such a table.
    if (expected.count(name) > 0 || !reader_may_pass_over(object)) continue;
    std::string drop = object.type;
    for (char &c : drop) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    extras += (extras.empty() ? "" : ", ") + what_it_is(name, object) + " (DROP " +
              drop + " " + sql_name(name) + " removes it)";
  }
  return extras.empty() ? "" : "it has " + extras + ", which this program does not make";
}

std::string first_difference(const SchemaObjects &file,
                             const SchemaObjects &expected) {
  for (const auto &[name, object] : file) {
    auto made = expected.find(name);
    if (made == expected.end()) {
      if (reader_may_pass_over(object)) continue;
      return "it has " + what_it_is(name, object) +
             ", which this program does not make";
    }
    // Type and table are compared too, as automatic indexes have no statement to tell them apart.
    if (object.type != made->second.type || object.table != made->second.table ||
        object.sql != made->second.sql)
      return "its " + made->second.type + " " + name +
             " is not the one this program makes: it reads \"" + object.sql +
             "\"";
  }
  // Objects on both sides were compared above, so only missing ones are left to find.
  for (const auto &[name, object] : expected)
    if (file.find(name) == file.end())
      return "it lacks the " + object.type + " " + name;
  return "";
}

}  // namespace

std::string new_identity() {
  unsigned char bytes[kIdentityDigits / 2];
  sqlite3_randomness(sizeof bytes, bytes);
  static const char digits[] = "0123456789abcdef";
  std::string identity;
  // Two digits for each of 16 bytes, high half first: 0x3f gives 3f. They must be lower case, as
  // identity_in() takes no others.
  for (unsigned char byte : bytes) {
    identity += digits[byte >> 4];
    identity += digits[byte & 15];
  }
  return identity;
}

std::string identity_in(const unsigned char *bytes, size_t size) {
  const size_t mark = sizeof STORE_IDENTITY_MARK - 1;
  const unsigned char *end = bytes + size;
  // At least 47 bytes must be left: the 15 of the mark, without its closing zero, and the 32
  // digits.
  for (const unsigned char *p = bytes; static_cast<size_t>(end - p) >= mark + kIdentityDigits;
       p++) {
    const unsigned char *mark_bytes =
        reinterpret_cast<const unsigned char *>(STORE_IDENTITY_MARK);
    p = std::search(p, end, mark_bytes, mark_bytes + mark);
    // Without a match p equals end; with too few bytes behind a mark, a later mark would have
    // fewer still. Either way the search is over.
    if (static_cast<size_t>(end - p) < mark + kIdentityDigits) break;
    std::string identity(reinterpret_cast<const char *>(p + mark), kIdentityDigits);
    bool hexadecimal = true;
    for (char c : identity)
      hexadecimal = hexadecimal && (std::isdigit(static_cast<unsigned char>(c)) ||
                                    (c >= 'a' && c <= 'f'));
    // A mark without 32 such digits behind it is passed over, and the search goes on one byte
    // further.
    if (hexadecimal) return identity;
  }
  return "";
}

bool same_schema(sqlite3 *db, int version, std::string &difference,
                 std::string &extras) {
  SchemaObjects file, expected;
  int rc = read_objects(db, file);
  std::string identity = file_identity(file);
  // With record_session there, an identity is needed to build the expected schema. A file without
  // that table goes on with none: right before kIdentityVersion, and in a later version the
  // comparison finds the table lacking.
  if (rc == SQLITE_OK && identity.empty() && file.count("record_session") > 0) {
    difference = "it has no store identity (the table record_session is "
                 "missing or altered)";
    return false;
  }
  if (rc == SQLITE_OK) rc = expected_objects(version, identity, expected);
  if (rc != SQLITE_OK) {
    difference = std::string("its schema could not be compared: ") +
                 sqlite3_errstr(rc);
    return false;
  }
  difference = first_difference(file, expected);
  extras = difference.empty() ? extra_objects(file, expected) : "";
  return difference.empty();
}

}  // namespace record_store
