// Puts full batches of items into the table on a thread of its own, while
// the session's caller goes on reading its script and filling the next.
//
// One batch is in flight at a time, and the connection is used by one
// thread at a time only: everything else the session does with it waits
// for that batch first (wait()), which is also where the batch's result
// comes back.  The thread lasts from the first batch to end(), which a
// session calls when it ends.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include "record_batch.h"

namespace record_store {

class BatchWorker {
 public:
  BatchWorker() = default;
  BatchWorker(const BatchWorker &) = delete;
  BatchWorker &operator=(const BatchWorker &) = delete;
  ~BatchWorker() { end(); }

  // Arranges the batch and puts it in, on the thread; nothing may be in
  // flight.  When no thread can be had, it is done here and now, and its
  // result waits for wait() all the same.
  void start(RecordBatch &batch);

  // Waits for the batch in flight, if any.  Returns its SQLite result code,
  // or SQLITE_OK when none was in flight; a read that failed meanwhile is
  // noted in this thread, as if it had failed here.
  int wait();

  // Waits, then lets the thread go.  The result of a batch not waited for
  // is dropped.
  void end();

 private:
  void serve();

  std::mutex lock_;
  std::condition_variable changed_;
  std::thread thread_;
  RecordBatch *job_ = nullptr;  // the batch to put in, until it is in
  bool in_flight_ = false;      // started and not yet waited for
  bool ending_ = false;
  int result_ = 0;
  bool read_failed_ = false;  // the guard's note, carried back (journal_guard.h)
};

}  // namespace record_store
