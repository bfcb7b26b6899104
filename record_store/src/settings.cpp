#include "settings.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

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
