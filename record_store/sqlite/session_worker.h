// Does a session's long jobs on a thread of its own: full batches of items
// going into the table, and the item numbers read ahead for lookups, while
// the session's caller goes on reading its script.
//
// One job is in flight at a time, and the connection is used by one thread
// at a time only: everything else the session does with it waits for that
// job first (wait()), which is also where the job's result comes back.  The
// thread lasts from the first job to end(), which a session calls when it
// ends.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace record_store {

// Work for the worker: run() returns an SQLite result code.
class WorkerJob {
 public:
  virtual int run() = 0;
  // Asks run() to return soon, as someone waits for it; from another
  // thread.
  virtual void give_way() {}

 protected:
  ~WorkerJob() = default;
};

class SessionWorker {
 public:
  SessionWorker() = default;
  SessionWorker(const SessionWorker &) = delete;
  SessionWorker &operator=(const SessionWorker &) = delete;
  ~SessionWorker() { end(); }

  // Runs the job on the thread; nothing may be in flight.  When no thread
  // can be had, it is done here and now, and its result waits for wait()
  // all the same.
  void start(WorkerJob &job);

  // Whether this job was started and not yet waited for.
  bool running(const WorkerJob &job) const {
    return in_flight_ && started_ == &job;
  }
  // Whether any job was.
  bool busy() const { return in_flight_; }
  // Whether the job in flight has returned, so that wait() will not wait.
  bool finished() const { return finished_.load(std::memory_order_acquire); }

  // Whether this is the worker's own thread, where a job may wait for the
  // caller; done here and now, it may not.
  bool on_thread() const {
    return std::this_thread::get_id() == thread_.get_id();
  }

  // Waits for the job in flight, if any, asking it to give way.  Returns
  // its SQLite result code, or SQLITE_OK when none was in flight.
  int wait();

  // Whether a read of the store failed in a job waited for since the last
  // call (journal_guard.h): SQLite may report such a read as a damaged
  // file.  The note stays with the session, on whichever thread asks.
  bool take_read_failure() {
    bool failed = read_failed_;
    read_failed_ = false;
    return failed;
  }

  // Waits, then lets the thread go.  The result of a job not waited for is
  // dropped.
  void end();

 private:
  void serve();

  std::mutex lock_;
  std::condition_variable changed_;
  std::thread thread_;
  WorkerJob *job_ = nullptr;  // the job to run, until it has run
  bool ending_ = false;
  // Only the starting thread uses these two.
  WorkerJob *started_ = nullptr;
  bool in_flight_ = false;  // started and not yet waited for
  int result_ = 0;
  bool read_failed_ = false;  // in a job waited for
  bool job_read_failed_ = false;  // in the job that ran last, on the thread
  std::atomic<bool> finished_{false};
};

}  // namespace record_store
