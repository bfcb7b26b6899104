/*
 * Repeats a read until no commit overtakes it. Giving up takes both the fewest tries and the end
 * of the store's wait, so neither a short wait nor slow reads alone end it early.
 */
#include "one_state_read.h"

#include <chrono>
#include <string>

#include "record_store_host.h"
#include "store_walk.h"

namespace {

// However short the wait, a read that a single commit overtook deserves
// another go.
constexpr int kFewestTries = 5;

std::chrono::milliseconds store_wait(const StoreHostFunctions &store) {
  int32_t wait_ms = 0;
  // A store without this function leaves the wait at 0.
  if (store.settings != nullptr)
    store.settings(nullptr, nullptr, 0, nullptr, nullptr, &wait_ms);
  return std::chrono::milliseconds(wait_ms);
}

}  // namespace

void read_one_state(const StoreHostFunctions &store,
                    const std::function<void()> &read) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point until = Clock::now() + store_wait(store);
  for (int tries = 1;; tries++) {
    try {
      read();
      return;
    } catch (const StoreOvertaken &) {
      // With a wait of 0, overtaken tries 1 to 4 go round again and the fifth throws.
      if (tries >= kFewestTries && Clock::now() >= until)
        throw StoreOvertaken(
            "the store kept changing while it was read: another program "
            "committed a session during each of " +
            std::to_string(tries) + " reads of it");
    }
  }
}
