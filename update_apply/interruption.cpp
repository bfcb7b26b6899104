#include "interruption.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "exit_status.h"

namespace {

volatile sig_atomic_t arrived = 0;
volatile sig_atomic_t phase = static_cast<int>(RunPhase::outside_session);

constexpr int kMostRemovals = 4;
std::atomic<const char *> removals[kMostRemovals];

// The store file being opened, when it was not there before.
std::atomic<const char *> store_being_made{nullptr};

constexpr int kStopping[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t stopping_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kStopping) sigaddset(&set, signal);
  return set;
}

// Whether the open under way may have made the store's file.
bool store_may_be_made() {
  const char *path = store_being_made.load();
  struct stat info;
  return path != nullptr && lstat(path, &info) == 0;
}

void on_stopping_signal(int signal) {
  if (phase == static_cast<int>(RunPhase::ended)) return;
  if (arrived == 0) arrived = signal;
  if (phase == static_cast<int>(RunPhase::in_session) || store_may_be_made())
    return;
  for (auto &path : removals)
    if (const char *p = path.load()) {
      if (unlink(p) != 0) rmdir(p);
    }
  static const char prefix[] = "update-apply: ";
  const char *message = interruption_message(signal);
  ssize_t ignored = write(STDERR_FILENO, prefix, sizeof prefix - 1);
  ignored = write(STDERR_FILENO, message, std::strlen(message));
  ignored = write(STDERR_FILENO, "\n", 1);
  (void)ignored;
  _exit(exit_status_for_signal(signal));
}

}  // namespace

void hold_stopping_signals() {
  sigset_t held = stopping_signals();
  sigprocmask(SIG_BLOCK, &held, nullptr);
}

void handle_signals() {
  hold_stopping_signals();
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
  sigaction(SIGXFSZ, &ignore, nullptr);

  struct sigaction stop {};
  stop.sa_handler = on_stopping_signal;
  sigemptyset(&stop.sa_mask);
  for (int signal : kStopping) sigaddset(&stop.sa_mask, signal);
  stop.sa_flags = SA_RESTART;
  for (int signal : kStopping) sigaction(signal, &stop, nullptr);
  sigset_t held = stopping_signals();
  sigprocmask(SIG_UNBLOCK, &held, nullptr);
}

void note_store_being_opened(const char *path) {
  struct stat info;
  store_being_made.store(path != nullptr && lstat(path, &info) != 0 ? path
                                                                    : nullptr);
}

int interrupting_signal() { return arrived; }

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
  switch (signal) {
    case SIGINT: return "interrupted by SIGINT: nothing was applied";
    case SIGTERM: return "interrupted by SIGTERM: nothing was applied";
    case SIGHUP: return "interrupted by SIGHUP: nothing was applied";
  }
  return "interrupted: nothing was applied";
}
