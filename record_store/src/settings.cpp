#include "settings.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "failure_text.h"
#include "store_name.h"

#ifdef _WIN32
#include <windows.h>

#include "wide_text.h"
#endif

namespace record_store {
namespace {

// A setting from the environment, "" when unset.  A plug-in's host can
// name the store only there, and on Windows in any letters: the wide
// environment has them all, the narrow one only its code page's.  It is
// the process's own, as SetEnvironmentVariableW leaves it, not the C
// runtime's copy from the program's start.
std::string setting(const char *name) {
#ifdef _WIN32
  std::wstring wide_name = wide_from_utf8(name);
  std::wstring value(64, L'\0');
  for (;;) {
    DWORD length = GetEnvironmentVariableW(wide_name.c_str(), value.data(),
                                           static_cast<DWORD>(value.size()));
    if (length == 0) return "";
    if (length < value.size()) {
      value.resize(length);
      return utf8_from_wide(value);
    }
    value.resize(length);  // the room it needs, its terminator included
  }
#else
  const char *value = std::getenv(name);
  return value != nullptr ? value : "";
#endif
}

}  // namespace

StoreFile store_file(const char *path) {
  StoreFile file;
  file.shown = path != nullptr ? path : setting("RECORD_STORE");
  if (file.shown.empty()) file.shown = "records.db";
  return file;
}

bool wait_setting(int &wait_ms, std::string &problem) {
  const std::string written = setting("RECORD_STORE_WAIT");
  const char *text = written.c_str();
  wait_ms = kDefaultWaitMs;
  if (text[0] == '\0') return true;
  for (const char *c = text; *c != '\0'; c++) {
    if (*c < '0' || *c > '9') {
      problem = "the setting RECORD_STORE_WAIT=\"" + std::string(text) +
                "\" is not a whole number of milliseconds";
      return false;
    }
  }
  errno = 0;
  unsigned long long value = std::strtoull(text, nullptr, 10);
  // A wait longer than about 24 days is as good as waiting for ever.
  wait_ms = errno == ERANGE || value > INT_MAX ? INT_MAX
                                               : static_cast<int>(value);
  return true;
}

}  // namespace record_store

extern "C" int32_t record_store_settings(const char *path, char *shown,
                                         uint32_t capacity, uint32_t *length,
                                         int32_t *is_file, int32_t *wait_ms) {
  using namespace record_store;
  const std::string name = store_file(path).shown;
  std::string shown_name;
  const bool file = &engine_for(name, shown_name) == &file_engine();
  if (capacity > 0) {
    std::size_t size = std::min<std::size_t>(shown_name.size(), capacity - 1);
    std::memcpy(shown, shown_name.data(), size);
    shown[size] = '\0';
  }
  if (length != nullptr) *length = static_cast<uint32_t>(shown_name.size());
  if (is_file != nullptr) *is_file = file ? 1 : 0;
  int wait = kDefaultWaitMs;
  std::string problem;
  bool read = wait_setting(wait, problem);
  if (wait_ms != nullptr) *wait_ms = wait;
  if (read) return RECORD_STORE_OK;
  set_last_error(shown_name, problem);
  return RECORD_STORE_BAD_ARGUMENT;
}

namespace record_store {

std::string busy_reason(int wait_ms) {
  long long longer = wait_ms == 0 ? kDefaultWaitMs : 2LL * wait_ms;
  if (longer > INT_MAX) longer = INT_MAX;
  return "another program is using the store, and it was still busy after "
         "waiting " + std::to_string(wait_ms) +
         " ms (the bound set by update-apply's --wait or by "
         "RECORD_STORE_WAIT); a longer wait may see it through, e.g. --wait " +
         std::to_string(longer);
}

}  // namespace record_store
