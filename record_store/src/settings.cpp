#include "settings.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#ifdef _WIN32
#include <cwchar>

#include "wide_text.h"
#endif

namespace record_store {
namespace {

// A setting from the environment, "" when unset.  A plug-in's host can
// name the store only there, and on Windows in any letters: the wide
// environment has them all, the narrow one only its code page's.
std::string setting(const char *name) {
#ifdef _WIN32
  const wchar_t *value = _wgetenv(wide_from_utf8(name).c_str());
  return value != nullptr ? utf8_from_wide(value) : "";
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
