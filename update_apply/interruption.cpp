#include "interruption.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "exit_status.h"
#include "system/standard_streams.h"
#include "system/stop_requests.h"

namespace {

volatile std::sig_atomic_t arrived = 0;
volatile std::sig_atomic_t phase = static_cast<int>(RunPhase::outside_session);

constexpr int kMostRemovals = 4;
std::atomic<const char *> removals[kMostRemovals];

// The store file being opened, when it was not there before.
std::atomic<const char *> store_being_made{nullptr};

// Whether the open under way may have made the store's file.
bool store_may_be_made() {
  const char *path = store_being_made.load();
  return path != nullptr && path_exists_at_once(path);
}

std::atomic<void (*)(void)> interrupt_hook{nullptr};

void say_at_once(const char *text) {
  write_to_standard_error(text, std::strlen(text));
}

}  // namespace

void handle_signals() { handle_stop_requests(); }

void note_store_being_opened(const char *path) {
  store_being_made.store(path != nullptr && !path_exists_at_once(path) ? path
                                                                       : nullptr);
}

bool stop_requested(int code) {
  if (phase == static_cast<int>(RunPhase::ended)) return false;
  if (arrived == 0) arrived = code;
  if (phase == static_cast<int>(RunPhase::in_session)) {
    if (void (*hook)(void) = interrupt_hook.load()) hook();
    return true;
  }
  // The store is left to take away the file it may have made; the run
  // stops once the open has ended.
  if (store_may_be_made()) return true;
  // A file that cannot go yet (the store has the dry run's copy open, and
  // Windows keeps an open file) is left to the run, which stops at its next
  // check and removes it on the way out.
  bool removed = true;
  for (auto &path : removals)
    if (const char *p = path.load()) removed = remove_path_at_once(p) && removed;
  if (!removed) return true;
  const char *name = stop_request_name(code);
  say_at_once("update-apply: interrupted");
  if (name != nullptr) {
    say_at_once(" by ");
    say_at_once(name);
  }
  say_at_once(": nothing was applied\n");
  end_process_at_once(exit_status_for_signal(code));
}

int interrupting_signal() { return arrived; }

void call_when_interrupted(void (*hook)(void)) { interrupt_hook = hook; }

void set_run_phase(RunPhase new_phase) { phase = static_cast<int>(new_phase); }

void remove_when_interrupted(const char *path) {
  for (auto &slot : removals) {
    const char *expected = nullptr;
    if (slot.compare_exchange_strong(expected, path)) return;
  }
}

void forget_removals() {
  for (auto &slot : removals) slot.store(nullptr);
}

const char *interruption_message(int signal) {
  static char message[64];
  const char *name = stop_request_name(signal);
  std::snprintf(message, sizeof message, "interrupted%s%s: nothing was applied",
                name != nullptr ? " by " : "", name != nullptr ? name : "");
  return message;
}
