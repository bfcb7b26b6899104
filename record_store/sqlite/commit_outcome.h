// Whether a session is in the file, found out from the file itself.
//
// A COMMIT that reports an error may have failed before the session was
// stored, or after: a failed sync of the folder once the journal is gone
// leaves the session stored.  Each session that changes anything therefore
// writes a random token into the file before its first change, and a
// session whose COMMIT failed looks for its token with a new connection, which also undoes the session if its journal
// is still there.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <sqlite3.h>

namespace record_store {

// Marks the session in the file and changes the file's first page, so that
// its journal holds that page, and stamps the session with its journal
// (see journal_check.h).  Call before the
// session's first change, in its write transaction.  Returns an SQLite
// result code.
int mark_session(sqlite3 *db, int64_t &token);

enum class CommitOutcome { stored, not_stored, unknown };

// Looks for the session's token in the file named for_open (as SQLite is
// given it), holding the file's write lock; why is set when the outcome is
// unknown.  when_not_stored runs, under that lock, when it is not there,
// and also without it when the session's own journal is still there.
CommitOutcome find_commit_outcome(const std::string &for_open, int64_t token,
                                  int wait_ms, std::string &why,
                                  const std::function<void()> &when_not_stored);

}  // namespace record_store
