#include "stop_requests.h"

#include <signal.h>
#include <unistd.h>

#include "interruption.h"

namespace {

constexpr int kStopping[] = {SIGINT, SIGTERM, SIGHUP};

void on_stopping_signal(int signal) { stop_requested(signal); }

}  // namespace

void handle_stop_requests() {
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

const char *stop_request_name(int code) {
  switch (code) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
  }
  return nullptr;
}

void remove_path_at_once(const char *path) {
  if (unlink(path) != 0) rmdir(path);
}

void end_process_at_once(int status) { _exit(status); }
