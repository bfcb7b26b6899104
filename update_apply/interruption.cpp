#include "interruption.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "exit_status.h"

namespace {

volatile sig_atomic_t arrived = 0;
volatile sig_atomic_t phase = static_cast<int>(RunPhase::outside_session);

constexpr int kMostRemovals = 4;
std::atomic<const char *> removals[kMostRemovals];

constexpr int kStopping[] = {SIGINT, SIGTERM, SIGHUP};

std::atomic<void (*)(void)> interrupt_hook{nullptr};

void on_stopping_signal(int signal) {
  if (phase == static_cast<int>(RunPhase::ended)) return;
  if (arrived == 0) arrived = signal;
  if (phase == static_cast<int>(RunPhase::in_session)) {
    if (void (*hook)(void) = interrupt_hook.load()) hook();
    return;
  }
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

void handle_signals() {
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
  switch (signal) {
    case SIGINT: return "interrupted by SIGINT: nothing was applied";
    case SIGTERM: return "interrupted by SIGTERM: nothing was applied";
    case SIGHUP: return "interrupted by SIGHUP: nothing was applied";
  }
  return "interrupted: nothing was applied";
}
