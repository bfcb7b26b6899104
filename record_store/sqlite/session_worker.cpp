/*
 * The hand-over is one pointer under one lock: start() sets job_, serve() runs the job with the
 * lock released and then clears it, and wait() sleeps until it is null before taking the result.
 * One condition variable wakes both sides.
 */
#include "session_worker.h"

#include <sqlite3.h>

#include <exception>
#include <new>

#include "journal_guard.h"

namespace record_store {

void SessionWorker::start(WorkerJob &job) {
  started_ = &job;
  in_flight_ = true;
  // Cleared before job_ is set: afterwards it could wipe out the worker's true.
  finished_.store(false, std::memory_order_relaxed);
  if (!thread_.joinable()) {
    try {
      thread_ = std::thread(&SessionWorker::serve, this);
    } catch (const std::exception &) {  // no thread, or no memory for one
      // job_ stays null on this path, so wait() returns this result without sleeping.
      result_ = job.run();
      finished_.store(true, std::memory_order_release);
      return;
    }
  }
  {
    std::lock_guard<std::mutex> hold(lock_);
    job_ = &job;
  }
  changed_.notify_all();
}

int SessionWorker::wait() {
  if (!in_flight_) return SQLITE_OK;
  in_flight_ = false;
  started_->give_way();
  started_ = nullptr;
  std::unique_lock<std::mutex> hold(lock_);
  changed_.wait(hold, [this] { return job_ == nullptr; });
  // Or-ed, so a later job that reads well does not erase an earlier failure.
  read_failed_ = read_failed_ || job_read_failed_;
  job_read_failed_ = false;
  return result_;
}

void SessionWorker::end() {
  wait();
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> hold(lock_);
    ending_ = true;
  }
  changed_.notify_all();
  thread_.join();
  // Left true, it would let the thread of a later start() return before job_ is set, and wait()
  // would never wake.
  ending_ = false;
}

void SessionWorker::serve() {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    changed_.wait(hold, [this] { return job_ != nullptr || ending_; });
    if (job_ == nullptr) return;
    WorkerJob &job = *job_;
    hold.unlock();
    // Nothing may escape the thread: memory that runs out fails the job as
    // it would have failed SQLite.
    int result;
    try {
      result = job.run();
    } catch (const std::bad_alloc &) {
      result = SQLITE_NOMEM;
    }
    bool read_failed = record_store::take_read_failure();
    hold.lock();
    result_ = result;
    job_read_failed_ = read_failed;
    job_ = nullptr;
    finished_.store(true, std::memory_order_release);
    changed_.notify_all();
  }
}

}  // namespace record_store
