// "waiting for the store, held by another process..." on the progress line
// while a store_open takes longer than a moment, which it does only when it
// waits for another process's session.  Shown only where progress is.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include "diagnostics.h"

class WaitNotice {
 public:
  explicit WaitNotice(Diagnostics &diagnostics);
  // Takes the line away again once the wait is over.
  ~WaitNotice();
  WaitNotice(const WaitNotice &) = delete;
  WaitNotice &operator=(const WaitNotice &) = delete;

 private:
  Diagnostics &diagnostics_;
  std::mutex mutex_;
  std::condition_variable over_;
  bool done_ = false;
  std::thread thread_;
};
