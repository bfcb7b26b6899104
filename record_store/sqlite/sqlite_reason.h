// The SQLite engine's failures in words for a user.
#pragma once

#include <sqlite3.h>

#include <string>

namespace record_store {

// Why the database gave result rc.  db (may be null) supplies the
// operating system's own error, where there was one; wait_ms is the bound
// a busy file was waited for.
std::string database_reason(sqlite3 *db, int rc, int wait_ms);

}  // namespace record_store
