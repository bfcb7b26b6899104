// What record_store_last_error() reports, and the words for what went wrong.
#pragma once

#include <sqlite3.h>

#include <string>

namespace record_store {

// Sets the text of record_store_last_error() to "path: reason".
void set_last_error(const std::string &path, const std::string &reason);
void clear_last_error();

// Why the database gave result rc, in words for a user.  db (may be null)
// supplies the operating system's own error, where there was one; wait_ms
// is the bound a busy file was waited for.
std::string database_reason(sqlite3 *db, int rc, int wait_ms);

// The system error errno_value in words.
std::string system_reason(int errno_value);

}  // namespace record_store
