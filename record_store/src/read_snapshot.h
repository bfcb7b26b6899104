// A reader's read transaction around a few queries, so that they see one
// state of the file; it ends, and the file's read lock with it, when the
// snapshot goes out of scope.  For a writer it does nothing: its whole
// session is one transaction already.
#pragma once

#include "session.h"

namespace record_store {

class ReadSnapshot {
 public:
  explicit ReadSnapshot(Session &session)
      : statements_(session.statements), active_(session.reader) {
    if (active_) {
      sqlite3_step(statements_.begin_read);
      sqlite3_reset(statements_.begin_read);
    }
  }
  ~ReadSnapshot() {
    if (active_) {
      sqlite3_step(statements_.end_read);
      sqlite3_reset(statements_.end_read);
    }
  }
  ReadSnapshot(const ReadSnapshot &) = delete;
  ReadSnapshot &operator=(const ReadSnapshot &) = delete;

 private:
  Statements &statements_;
  bool active_;
};

}  // namespace record_store
