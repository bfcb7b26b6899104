/*
 * Starts a thread that shows a waiting line only if the notice still exists after 300 ms; the
 * destructor wakes and joins it.
 */
#include "wait_notice.h"

#include <chrono>

namespace {
// Longer than an open of an idle store takes.
constexpr auto kMoment = std::chrono::milliseconds(300);
}

WaitNotice::WaitNotice(Diagnostics &diagnostics) : diagnostics_(diagnostics) {
  if (!diagnostics_.shows_progress()) return;
  thread_ = std::thread([this] {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!over_.wait_for(lock, kMoment, [this] { return done_; }))
      diagnostics_.status("waiting for the store, held by another process...");
  });
}

WaitNotice::~WaitNotice() {
  if (!thread_.joinable()) return;
  {
    // Setting done_ under the mutex keeps the wake-up from falling between the thread's check and
    // its sleep.
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
  }
  over_.notify_one();
  // Joined before end_progress, so the thread cannot show its line after that.
  thread_.join();
  diagnostics_.end_progress();
}
