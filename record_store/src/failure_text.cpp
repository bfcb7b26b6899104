/*
 * Keeps the latest failure's text in one ThreadText: both setters end in the same set call, which
 * is given path, separator, reason and more, and record_store_last_error() returns what it holds.
 */
#include "failure_text.h"

#include "record_store_host.h"
#include "thread_text.h"

namespace record_store {
namespace {

ThreadText last_error(4096 + 512);

}  // namespace

void set_last_error(const std::string &path, const std::string &reason) {
  set_last_error(path, reason.c_str());
}

void set_last_error(const std::string &path, const char *reason,
                    const char *more) {
  last_error.set(path.c_str(), ": ", reason, more);
}

void clear_last_error() { last_error.clear(); }

}  // namespace record_store

extern "C" const char *record_store_last_error(void) {
  return record_store::last_error.get();
}
