// Keeps a journal that belongs to another file from being played back into
// a store.
//
// A session that is cut off leaves its journal beside the store, and the
// next connection that opens the store copies the journal's pages back into
// it.  SQLite trusts whatever file carries the journal's name; one left over
// from another store, or from an earlier copy of this one, would overwrite
// sound pages with foreign ones.  The guard is a VFS that is the system's
// own but for one thing: before a journal is opened to be played back, it
// checks that the journal was made for this file, and refuses to open it
// when it was not, so nothing is written.  And once it has made a journal,
// it syncs the folder, failing the write when that fails.
//
// It also notes reads that the system failed: SQLite reports some of them
// as a damaged file, which would send a user after the wrong cause.  And it
// has the system write each journal it makes as it fills (write_back.h).
#pragma once

#include <string>

namespace record_store {

// The name of the guarding VFS, for sqlite3_open_v2; registered on first
// use.  Null when it cannot be registered.
const char *guarded_vfs();

// Whether a read of a store's file failed in this thread since the last
// call; clears the note.
bool take_read_failure();
// Notes a failed read in this thread: for one that failed in another
// thread, in work done for this one.
void note_read_failure();

// Why the guard last refused a journal in this thread, or "" when it has
// not; cleared by this call.
std::string take_journal_refusal();

}  // namespace record_store
