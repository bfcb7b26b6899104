#include "batch_worker.h"

#include <exception>

#include "journal_guard.h"

namespace record_store {

void BatchWorker::start(RecordBatch &batch) {
  if (!thread_.joinable()) {
    try {
      thread_ = std::thread(&BatchWorker::serve, this);
    } catch (const std::exception &) {  // no thread, or no memory for one
      batch.arrange();
      result_ = batch.put_in();
      in_flight_ = true;
      return;
    }
  }
  {
    std::lock_guard<std::mutex> hold(lock_);
    job_ = &batch;
  }
  in_flight_ = true;
  changed_.notify_all();
}

int BatchWorker::wait() {
  if (!in_flight_) return SQLITE_OK;
  in_flight_ = false;
  std::unique_lock<std::mutex> hold(lock_);
  changed_.wait(hold, [this] { return job_ == nullptr; });
  if (read_failed_) note_read_failure();
  read_failed_ = false;
  return result_;
}

void BatchWorker::end() {
  wait();
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> hold(lock_);
    ending_ = true;
  }
  changed_.notify_all();
  thread_.join();
  ending_ = false;
}

void BatchWorker::serve() {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    changed_.wait(hold, [this] { return job_ != nullptr || ending_; });
    if (job_ == nullptr) return;
    RecordBatch &batch = *job_;
    hold.unlock();
    batch.arrange();
    int result = batch.put_in();
    bool read_failed = take_read_failure();
    hold.lock();
    result_ = result;
    read_failed_ = read_failed;
    job_ = nullptr;
    changed_.notify_all();
  }
}

}  // namespace record_store
