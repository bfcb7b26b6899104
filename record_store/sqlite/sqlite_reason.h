// The SQLite engine's failures in words for a user.
#pragma once

#include <sqlite3.h>

#include <string>

namespace record_store {

// Why the database gave result rc.  db (may be null) supplies the
// operating system's own error, where there was one; wait_ms is the bound
// a busy file was waited for; read_failed, whether a read of the file
// failed meanwhile, which SQLite may report as a damaged file.
std::string database_reason(sqlite3 *db, int rc, int wait_ms,
                            bool read_failed);

}  // namespace record_store
