// What record_store_last_error() reports.
#pragma once

#include <string>

namespace record_store {

// Sets the text of record_store_last_error() to "path: reason".
void set_last_error(const std::string &path, const std::string &reason);
// The same, allocating nothing (for when memory has run out): "path: reason"
// and then more.
void set_last_error(const std::string &path, const char *reason,
                    const char *more = "");
void clear_last_error();

}  // namespace record_store
