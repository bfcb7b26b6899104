#include "one_state_read.h"

#include <chrono>
#include <climits>
#include <cstdlib>
#include <string>

#include "record_store_host.h"
#include "store_walk.h"

namespace {

// However short the wait, a read that a single commit overtook deserves
// another go.
constexpr int kFewestTries = 5;
constexpr long long kDefaultWaitMs = RECORD_STORE_DEFAULT_WAIT_MS;

std::chrono::milliseconds store_wait() {
  const char *text = std::getenv("RECORD_STORE_WAIT");
  if (text == nullptr || *text == '\0')
    return std::chrono::milliseconds(kDefaultWaitMs);
  char *end = nullptr;
  long long value = std::strtoll(text, &end, 10);
  // The store refuses a setting it cannot read before anything is read.
  if (*end != '\0' || value < 0) value = kDefaultWaitMs;
  // As the store does: about 24 days is as good as for ever.
  if (value > INT_MAX) value = INT_MAX;
  return std::chrono::milliseconds(value);
}

}  // namespace

void read_one_state(const std::function<void()> &read) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point until = Clock::now() + store_wait();
  for (int tries = 1;; tries++) {
    try {
      read();
      return;
    } catch (const StoreOvertaken &) {
      if (tries >= kFewestTries && Clock::now() >= until)
        throw StoreOvertaken(
            "the store kept changing while it was read: another program "
            "committed a session during each of " +
            std::to_string(tries) + " reads of it");
    }
  }
}
