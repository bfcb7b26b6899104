// What the record store tests share: a temporary folder per test, the
// store's operations bound by ordinal, a session that adds records in the
// order the plug-in calls for, a reading of everything a store holds, and
// child processes.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "record_store_host.h"

namespace store_test {

// A folder of its own for each test, removed with its contents afterwards.
// Everyone may enter it, so that a child that gave up its privileges still
// reaches the files in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  const std::string &path() const { return path_; }
  std::string file(const std::string &name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char *name, const std::string &value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv &) = delete;
  ScopedEnv &operator=(const ScopedEnv &) = delete;

 private:
  std::string name_;
  bool had_value_;
  std::string old_value_;
};

// The fourteen operations, bound through record_store_export() the way
// the plug-in binds them.
using Operations = record_store_operations;
const Operations &store();

// A code or text as the store receives it: padded with spaces to its width.
std::string code(const std::string &content);
std::string text(const std::string &content);

struct StoredItem {
  int32_t number;
  std::string text;
  int32_t type;
  std::array<int32_t, RECORD_STORE_VALUE_COUNT> values;
  bool operator==(const StoredItem &other) const;
};

struct StoredGroup {
  uint32_t id;
  std::string code;
  std::string text;
  std::vector<StoredItem> items;
  bool operator==(const StoredGroup &other) const;
};

using Contents = std::vector<StoredGroup>;

// Everything the session with this handle sees, through record_store_visit.
Contents contents_of(uint32_t handle);

// Everything the store file holds, read through a reader of its own.  A
// file that cannot be read gives a test failure and no groups.
Contents read_store(const std::string &path);

void PrintTo(const StoredGroup &group, std::ostream *out);

// A writing session on the store that RECORD_STORE names, adding records
// with the calls and in the order the plug-in makes them.  The add_...
// functions assert that every call succeeds.
class Session {
 public:
  Session();   // asserts that store_open succeeds
  ~Session();  // closes, unless close() did
  Session(const Session &) = delete;
  Session &operator=(const Session &) = delete;

  uint32_t handle() const { return handle_; }
  // Looks the code up and adds the group when it is missing; either way it
  // is current.  Returns its id.
  uint32_t add_group(const std::string &code_content,
                     const std::string &text_content = "Group");
  // Adds the item unless the group has one with this number; returns
  // whether it did.
  bool add_item(uint32_t group, int32_t number,
                const std::string &text_content = "Item", int32_t type = 1,
                std::array<int32_t, RECORD_STORE_VALUE_COUNT> values = {});
  int32_t close();

 private:
  uint32_t handle_ = 0;
  bool open_ = false;
};

#ifndef _WIN32
// Runs body in a child process and returns its exit status, or -1 when it
// did not exit normally.  The child never returns into the test.
int in_child(const std::function<int()> &body);

// As in_child(), but the child runs without the superuser's privileges, so
// that file permissions hold for it.
int in_unprivileged_child(const std::function<int()> &body);
#endif

// Runs the sqlite3 shell on file with the given SQL and returns what it
// wrote to standard output; a shell that fails gives a test failure.
std::string sqlite3_shell(const std::string &file, const std::string &sql);

// The suites run against either engine.  With RECORD_STORE_TEST_SERVER set
// to the folder of a running throwaway cluster (scripts/pg_cluster.py),
// every store a test makes is a new database on that server; otherwise a
// SQLite file.
bool on_server();

// A new, empty store: a file named name in dir, or a new database.
std::string new_store(const TempDir &dir, const std::string &name);

// A store that cannot be opened: a file in a missing folder, or a database
// that does not exist.
std::string missing_store(const TempDir &dir);

// What a store holds, exactly: a file's bytes, or every row of a server
// store's tables.  Equal before and after means the store was left as it was.
std::string store_state(const std::string &store);

// Whether the database finds the store sound (SQLite's integrity check; a
// server checks its own).
void expect_sound(const std::string &store);

// Runs the test's own SQL on a server store as the superuser: the rows as
// text, one a line, fields split by '|'.  ok: whether the server took it.
std::string server_sql(const std::string &store, const std::string &sql,
                       bool &ok);

// For a test of what only a SQLite file does.
#define SQLITE_FILE_ONLY()                                    \
  if (::store_test::on_server())                             \
  GTEST_SKIP() << "about SQLite files only"

// A test with a store of its own, named by RECORD_STORE.
class StoreTest : public ::testing::Test {
 protected:
  TempDir dir_;
  const std::string path_ = new_store(dir_, "records.db");
  ScopedEnv store_setting_{"RECORD_STORE", path_};
};

// The whole content of a file, as bytes.
std::string file_bytes(const std::string &path);
void write_file(const std::string &path, const std::string &bytes);

}  // namespace store_test
