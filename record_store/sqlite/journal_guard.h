// A VFS that is the system's own but for what it lets SQLite use beside a
// store:
//
// - before a journal is opened to be played back, it checks that the
//   journal was made for this file and is whole (journal_check.h), and
//   refuses to open it when it is not, so nothing is written;
// - what lies where the journal goes must be a journal or nothing: a
//   folder, a FIFO (whose opening would block), a link or another file is
//   refused, named as the journal, and never opened, deleted or written;
// - a store stays in the rollback-journal mode it was made with: one
//   switched to WAL mode, or with a -wal file beside it, is refused before
//   anything of it is read, so no other file's pages are played into it;
// - once it has made a journal, it syncs the folder, failing the write
//   when that fails.
//
// It also watches its files' reads and writes (file_watch.h): a read that
// the system failed is noted, and each journal is written as it fills
// (write_back.h).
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

// Why the guard last refused to let SQLite use a file in this thread, in
// words for a user that say what to do, or "" when it has not; cleared by
// this call.
std::string take_journal_refusal();

}  // namespace record_store
