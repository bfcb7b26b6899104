/*
 * Blocks the stopping signals, installs their handler, then unblocks them, so one arriving in
 * between stays pending until on_stopping_signal() can pass its number to stop_requested().
 */
#include "stop_requests.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "interruption.h"

namespace {

constexpr int kStopping[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t stopping_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kStopping) sigaddset(&set, signal);
  return set;
}

// The run may go on after the handler, with errno as it left it.
void on_stopping_signal(int signal) {
  int saved = errno;
  stop_requested(signal);
  errno = saved;
}

}  // namespace

void hold_stop_requests() {
  sigset_t held = stopping_signals();
  sigprocmask(SIG_BLOCK, &held, nullptr);
}

void handle_stop_requests() {
  hold_stop_requests();
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  // With these two ignored, a write to a closed pipe or past the file size limit fails with EPIPE
  // or EFBIG instead of ending the process.
  sigaction(SIGPIPE, &ignore, nullptr);
  sigaction(SIGXFSZ, &ignore, nullptr);

  struct sigaction stop {};
  stop.sa_handler = on_stopping_signal;
  sigemptyset(&stop.sa_mask);
  // While the handler runs for one of the three, the others wait, so it is not interrupted by
  // them.
  for (int signal : kStopping) sigaddset(&stop.sa_mask, signal);
  // Restartable system calls resume after the handler instead of failing with EINTR.
  stop.sa_flags = SA_RESTART;
  for (int signal : kStopping) sigaction(signal, &stop, nullptr);
  sigset_t held = stopping_signals();
  sigprocmask(SIG_UNBLOCK, &held, nullptr);
}

const char *stop_statuses_help() {
  return "  128+N  the run was interrupted by signal N (SIGINT, SIGTERM, SIGHUP) and\n"
         "         kept nothing\n";
}

const char *stop_request_name(int code) {
  switch (code) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
  }
  return nullptr;
}

bool remove_path_at_once(const char *path) {
  // A missing path counts as removed; rmdir() is tried after any other failure and takes only an
  // empty folder.
  return unlink(path) == 0 || errno == ENOENT || rmdir(path) == 0;
}

bool path_exists_at_once(const char *path) {
  struct stat info;
  return lstat(path, &info) == 0;
}

void end_process_at_once(int status) { _exit(status); }
