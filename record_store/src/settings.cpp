#include "settings.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace record_store {

StoreFile store_file(const char *path) {
  if (path == nullptr) path = std::getenv("RECORD_STORE");
  StoreFile file;
  file.shown = path != nullptr && path[0] != '\0' ? path : "records.db";
  // SQLite reads names such as "file:..." and ":memory:" as instructions
  // rather than files; "./" in front of a relative path keeps it a path.
  file.for_open = file.shown[0] == '/' ? file.shown : "./" + file.shown;
  return file;
}

bool wait_setting(int &wait_ms, std::string &problem) {
  const char *text = std::getenv("RECORD_STORE_WAIT");
  wait_ms = kDefaultWaitMs;
  if (text == nullptr || text[0] == '\0') return true;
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
