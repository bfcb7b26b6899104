/*
 * Gives the tests one way to write, read back and compare stores, whether a store is a SQLite file
 * or a database on a test server. Calls go through a table of operations bound once; a session
 * adds records with them, and a visit with two callbacks copies what is stored into plain structs
 * that can be compared. The choice of engine rests on one environment variable, read anew at each
 * call, so it must not change while a test runs. Failures are reported as test failures and mostly
 * do not stop the caller.
 */
#include "store_test_support.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "store_test_system.h"

namespace store_test {

namespace {

// Cuts content that is too long and fills up content that is too short, so the result has exactly
// the given width: at width 8, "FRUIT" gets three spaces.
std::string padded(const std::string &content, size_t width) {
  std::string field = content.substr(0, width);
  field.resize(width, ' ');
  return field;
}

// Copies the fields by width, padding included, so they compare equal to what code() and text()
// make. The group starts without items; visit_item() appends them.
int visit_group(void *context, const record_store_group *group) {
  static_cast<Contents *>(context)->push_back(
      {group->id, std::string(group->code, RECORD_STORE_CODE_WIDTH),
       std::string(group->text, RECORD_STORE_TEXT_WIDTH), {}});
  return 0;
}

int visit_item(void *context, const record_store_item *item) {
  auto *contents = static_cast<Contents *>(context);
  // An item belongs to the group visited last. One that comes before any group, or names another,
  // gives 99, while contents_of() expects 0.
  if (contents->empty() || contents->back().id != item->group) return 99;
  contents->back().items.push_back(
      {item->number, std::string(item->text, RECORD_STORE_TEXT_WIDTH),
       item->type, {item->values[0], item->values[1], item->values[2]}});
  return 0;
}

}  // namespace

const Operations &store() {
  // A static local is initialised on the first call only, so the binding happens once and later
  // calls share the table.
  static const Operations operations = [] {
    Operations bound;
    record_store_bind(&bound, store_operation);
    return bound;
  }();
  return operations;
}

std::string code(const std::string &content) {
  return padded(content, RECORD_STORE_CODE_WIDTH);
}

std::string text(const std::string &content) {
  return padded(content, RECORD_STORE_TEXT_WIDTH);
}

bool StoredItem::operator==(const StoredItem &other) const {
  return number == other.number && text == other.text && type == other.type &&
         values == other.values;
}

bool StoredGroup::operator==(const StoredGroup &other) const {
  return id == other.id && code == other.code && text == other.text &&
         items == other.items;
}

void PrintTo(const StoredGroup &group, std::ostream *out) {
  *out << "{" << group.id << " \"" << group.code << "\" " << group.items.size()
       << " items:";
  for (const StoredItem &item : group.items)
    *out << " " << item.number << "/" << item.type << "/" << item.values[0]
         << "," << item.values[1] << "," << item.values[2];
  *out << "}";
}

Contents contents_of(uint32_t handle) {
  Contents contents;
  int32_t result =
      record_store_visit(handle, visit_group, visit_item, &contents);
  EXPECT_EQ(result, 0) << "record_store_visit";
  return contents;
}

Contents read_store(const std::string &path) {
  uint32_t reader = 0;
  if (record_store_open_reader(path.c_str(), &reader) != 0) {
    ADD_FAILURE() << record_store_last_error();
    return {};
  }
  // The contents are copies, so they stay valid after the reader is closed.
  Contents contents = contents_of(reader);
  EXPECT_EQ(store().store_close(reader), 0);
  return contents;
}

Session::Session() {
  int32_t result = store().store_open(&handle_);
  // A failed open does not stop the test body; it only keeps the destructor from closing a handle
  // that was never opened.
  open_ = result == 0;
  EXPECT_EQ(result, 0) << record_store_last_error();
}

Session::~Session() {
  if (open_) close();
}

int32_t Session::close() {
  // Cleared before the call, so that the destructor does not close a second time even when this
  // close fails.
  open_ = false;
  return store().store_close(handle_);
}

uint32_t Session::add_group(const std::string &code_content,
                            const std::string &text_content) {
  std::string c = code(code_content), t = text(text_content);
  // Any result but 0 is taken as "not there". When the code is found, the stored text stays and
  // text_content is not used.
  if (store().group_lookup(handle_, c.data()) != 0) {
    EXPECT_EQ(store().group_new(handle_), 0);
    EXPECT_EQ(store().group_set_code(handle_, c.data()), 0);
    EXPECT_EQ(store().group_set_text(handle_, t.data()), 0);
    EXPECT_EQ(store().group_save(handle_), 0);
  }
  uint32_t id = 0;
  EXPECT_EQ(store().group_current_id(handle_, &id), 0);
  return id;
}

bool Session::add_item(uint32_t group, int32_t number,
                       const std::string &text_content, int32_t type,
                       std::array<int32_t, RECORD_STORE_VALUE_COUNT> values) {
  // An item already there is left as it is, whatever text, type and values were passed.
  if (store().item_lookup(handle_, group, number) == 0) return false;
  std::string t = text(text_content);
  EXPECT_EQ(store().item_set_group(handle_, group), 0);
  EXPECT_EQ(store().item_set_number(handle_, number), 0);
  EXPECT_EQ(store().item_set_text(handle_, t.data()), 0);
  EXPECT_EQ(store().item_set_value(handle_, type, values.data()), 0);
  EXPECT_EQ(store().item_save(handle_), 0);
  return true;
}

namespace {

// An empty variable counts as unset, so the tests then use SQLite files.
const char *server_folder() {
  const char *folder = std::getenv("RECORD_STORE_TEST_SERVER");
  return folder != nullptr && folder[0] != '\0' ? folder : nullptr;
}

// Call it only when on_server() holds, since a null folder cannot become a string. The folder
// stands as the host, so its slashes must be escaped: "/tmp/pg" becomes "%2Ftmp%2Fpg", or the
// first slash would end the host part of the URI.
std::string server_uri(const std::string &database) {
  std::string host;
  for (char c : std::string(server_folder()))
    host += c == '/' ? std::string("%2F") : std::string(1, c);
  return "postgresql://postgres@" + host + "/" + database;
}

}  // namespace

bool on_server() { return server_folder() != nullptr; }

std::string new_store(const TempDir &dir, const std::string &name) {
  if (!on_server()) return dir.file(name);
  // The process id keeps test programs running side by side apart, the counter the stores within
  // one: process 4711 makes store_4711_1, then store_4711_2.
  static int made = 0;
  std::string database =
      "store_" + std::to_string(process_id()) + "_" + std::to_string(++made);
  bool ok = false;
  // CREATE DATABASE needs a connection to a database that exists already, here "postgres".
  server_sql(server_uri("postgres"), "CREATE DATABASE " + database, ok);
  EXPECT_TRUE(ok) << "the test server could not make a database";
  return server_uri(database);
}

std::string missing_store(const TempDir &dir) {
  return on_server() ? server_uri("no_such_database")
                     : dir.file("missing/records.db");
}

std::string store_state(const std::string &store) {
  if (!on_server()) return file_bytes(store);
  bool ok = false;
  // The fixed order makes equal contents give equal text. A null value is written as '-', because
  // in SQL joining a null to a string makes the whole string null, which would hide the other
  // values.
  std::string rows = server_sql(
      store,
      "SELECT 'group', id, encode(code, 'hex'), encode(text, 'hex')"
      " FROM record_group UNION ALL SELECT 'item', group_id, number::text,"
      " encode(text, 'hex') || type || ',' || coalesce(value0::text, '-') ||"
      " ',' || coalesce(value1::text, '-') || ',' || coalesce(value2::text, '-')"
      " FROM record_item ORDER BY 1, 2, 3",
      ok);
  // Empty tables give an empty string, so a query that failed needs an answer of its own.
  return ok ? rows : "no store";
}

void expect_sound(const std::string &store) {
  if (!on_server()) {
    EXPECT_EQ(sqlite3_shell(store, "PRAGMA integrity_check"), "ok\n");
  }
}

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string file_bytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void write_file(const std::string &path, const std::string &bytes) {
  // The temporary stream closes at the end of the statement, so the bytes are written before the
  // function returns. Earlier content is replaced.
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace store_test
