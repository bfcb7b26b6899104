// Watches the reads and writes of the files the guarding VFS opens
// (journal_guard.h): a read the system failed is noted, as SQLite reports
// some of them as a damaged file, which would send a user after the wrong
// cause; and each file's WriteBack (write_back.h) learns what was written.
#pragma once

#include <sqlite3.h>

#include <cstddef>

#include "write_back.h"

namespace record_store {

// Where a file keeps its WriteBack: at the end of the room SQLite gives
// it, past the file of the VFS behind, which takes up to file_room bytes.
WriteBack &write_back_of(sqlite3_file *file, size_t file_room);

// Puts watched copies of a file's methods in their place; false when it
// was left as it is.  file_room: as for write_back_of().
bool watch(sqlite3_file *file, size_t file_room);

}  // namespace record_store
