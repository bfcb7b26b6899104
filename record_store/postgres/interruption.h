// Interrupting what a session waits for on a server: a lock, a statement,
// a COPY, a commit waiting for a standby, a connection that has stalled.
//
// record_store_interrupt() only wakes a watcher thread, which is all a
// signal handler may do.  The watcher asks the server to cancel each
// connection's running statement (libpq's cancel request) and, when the
// statement has not ended a second later, shuts the connection's socket,
// so that the wait ends either way.  From then on every new statement
// fails at once as interrupted, so nothing new is begun.
#pragma once

#include <atomic>
#include <cstdint>

#include "libpq.h"

namespace record_store::postgres {

// A connection as the watcher sees it.
struct Watched {
  PGconn *conn = nullptr;
  PGcancel *cancel = nullptr;
  // The number of the statement under way, 0 while none is.
  std::atomic<uint64_t> statement{0};
};

// The watcher looks after these from now until forget().
void watch(Watched &watched);
void forget(Watched &watched);

// Whether record_store_interrupt() has been called in this process.
bool interrupt_requested();

}  // namespace record_store::postgres
