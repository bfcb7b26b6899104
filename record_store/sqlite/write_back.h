// Has the system start writing a journal to disk as a session fills it,
// rather than all at once when SQLite syncs it before changing the store
// and again at the commit: those syncs then wait only for what is still on
// its way.  A hint, and only that: what is on disk when a sync returns, and
// in what order, is the syncs' doing alone.
//
// Journals only: the file is opened once more here, and closing a second
// descriptor of the store itself would drop the locks SQLite holds on it.
// SQLite locks no journal.
#pragma once

#include <cstdint>

namespace record_store {

class WriteBack {
 public:
  // Opens the journal of that name for the hints; none are given when it
  // cannot be opened, or the system takes no hints.
  void begin(const char *journal_name);
  // Once bytes were written to it.
  void written(int64_t bytes);
  // Before the journal is closed.
  void end();

 private:
  int fd_ = -1;
  int64_t unhinted_ = 0;
};

}  // namespace record_store
