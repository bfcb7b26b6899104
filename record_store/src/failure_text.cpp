#include "failure_text.h"

#include <cstdio>

#include "record_store_host.h"

namespace record_store {
namespace {

// A plain array, not a std::string: a thread_local with a destructor would
// tie this library to every thread that ever failed, past dlclose().
constexpr size_t kLastErrorSize = 4096 + 512;
thread_local char last_error[kLastErrorSize];

}  // namespace

void set_last_error(const std::string &path, const std::string &reason) {
  std::snprintf(last_error, kLastErrorSize, "%s: %s", path.c_str(),
                reason.c_str());
}

void clear_last_error() { last_error[0] = '\0'; }

}  // namespace record_store

extern "C" const char *record_store_last_error(void) {
  return record_store::last_error;
}
