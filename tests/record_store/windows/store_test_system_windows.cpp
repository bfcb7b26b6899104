// The test support that the platforms do differently: Windows.  There is
// no fork(), so tests that need a second process run programs instead; the
// SQL a test runs on a store goes through SQLite built into the test, which
// Windows' per-handle locks keep apart from the store's own.
#include <sqlite3.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "store_test_support.h"
#include "store_test_system.h"
#include "wide_text.h"

namespace store_test {
namespace {

using record_store::utf8_from_wide;
using record_store::wide_from_utf8;

int shell_row(void *context, int columns, char **values, char **) {
  std::string &out = *static_cast<std::string *>(context);
  for (int i = 0; i < columns; i++)
    out += std::string(i > 0 ? "|" : "") + (values[i] != nullptr ? values[i] : "");
  out += "\n";
  return 0;
}

}  // namespace

TempDir::TempDir() {
  static int made = 0;
  std::filesystem::path path =
      std::filesystem::temp_directory_path() /
      ("record_store_test." + std::to_string(GetCurrentProcessId()) + "." +
       std::to_string(GetTickCount()) + "." + std::to_string(++made));
  std::filesystem::create_directories(path);
  path_ = utf8_from_wide(path.wstring());
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(std::filesystem::path(wide_from_utf8(path_)), ignored);
}

ScopedEnv::ScopedEnv(const char *name, const std::string &value)
    : name_(name) {
  const wchar_t *old = _wgetenv(wide_from_utf8(name).c_str());
  had_value_ = old != nullptr;
  if (had_value_) old_value_ = utf8_from_wide(old);
  _wputenv_s(wide_from_utf8(name).c_str(), wide_from_utf8(value).c_str());
}

ScopedEnv::~ScopedEnv() {
  // An empty value removes the variable.
  _wputenv_s(wide_from_utf8(name_).c_str(), had_value_ ? wide_from_utf8(old_value_).c_str() : L"");
}

record_store_proc store_operation(uint32_t ordinal) {
  HMODULE store = GetModuleHandleW(L"record_store.dll");
  return store != nullptr ? reinterpret_cast<record_store_proc>(GetProcAddress(
                                store, MAKEINTRESOURCEA(ordinal)))
                          : nullptr;
}

int process_id() { return static_cast<int>(GetCurrentProcessId()); }

// As the sqlite3 shell prints in its list mode; ".read FILE" runs a file.
std::string sqlite3_shell(const std::string &file, const std::string &sql) {
  std::string statements = sql;
  if (sql.rfind(".read ", 0) == 0) {
    std::ifstream in(sql.substr(6), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    statements = text.str();
  }
  sqlite3 *db = nullptr;
  std::string out;
  char *error = nullptr;
  int rc = sqlite3_open(file.c_str(), &db);
  if (rc == SQLITE_OK) {
    sqlite3_busy_timeout(db, 10000);
    rc = sqlite3_exec(db, statements.c_str(), shell_row, &out, &error);
  }
  EXPECT_EQ(rc, SQLITE_OK) << file << ": " << sql << ": "
                           << (error != nullptr ? error : sqlite3_errmsg(db));
  sqlite3_free(error);
  sqlite3_close(db);
  return out;
}

std::string server_sql(const std::string &, const std::string &, bool &ok) {
  ok = false;
  return "";
}

}  // namespace store_test
