#include "interruption.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "record_store_host.h"

namespace record_store::postgres {
namespace {

using Clock = std::chrono::steady_clock;
// How long a cancelled statement may take to end before its socket is shut.
constexpr auto kGrace = std::chrono::milliseconds(700);
constexpr int kLookEveryMs = 20;

std::atomic<bool> requested{false};
// The write end of the pipe that wakes the watcher; -1 before it runs.
std::atomic<int> wake_fd{-1};

struct Entry {
  Watched *watched;
  uint64_t cancelled = 0;  // the statement a cancel was sent for
  Clock::time_point when;
};

// Never destroyed: the watcher may still look at them as the process ends.
std::mutex &table_lock() {
  static std::mutex *lock = new std::mutex;
  return *lock;
}
std::vector<Entry> &table() {
  static std::vector<Entry> *entries = new std::vector<Entry>;
  return *entries;
}

// Cancels each statement under way once, and shuts the socket of one that
// outlives its cancel by kGrace.  Under the table's lock.
void look_after_all() {
  for (Entry &entry : table()) {
    uint64_t statement = entry.watched->statement.load();
    if (statement == 0) continue;
    if (entry.cancelled != statement) {
      char why[256];
      pq().PQcancel(entry.watched->cancel, why, sizeof why);
      entry.cancelled = statement;
      entry.when = Clock::now();
    } else if (Clock::now() - entry.when > kGrace) {
      int socket = pq().PQsocket(entry.watched->conn);
      if (socket >= 0) shutdown(socket, SHUT_RDWR);
    }
  }
}

void run_watcher(int read_fd) {
  // Asleep until the first interrupt; from then on, looking every few
  // milliseconds, for the process is about to end its sessions.
  char byte;
  while (read(read_fd, &byte, 1) < 0) {
  }
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(table_lock());
      look_after_all();
    }
    poll(nullptr, 0, kLookEveryMs);
  }
}

void start_watcher() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return;
  try {
    std::thread(run_watcher, ends[0]).detach();
  } catch (const std::system_error &) {
    close(ends[0]);
    close(ends[1]);
    return;
  }
  wake_fd = ends[1];
}

}  // namespace

void watch(Watched &watched) {
  static std::once_flag started;
  std::call_once(started, start_watcher);
  std::lock_guard<std::mutex> lock(table_lock());
  table().push_back({&watched, 0, {}});
}

void forget(Watched &watched) {
  std::lock_guard<std::mutex> lock(table_lock());
  auto &entries = table();
  entries.erase(std::remove_if(entries.begin(), entries.end(),
                               [&](const Entry &e) { return e.watched == &watched; }),
                entries.end());
}

bool interrupt_requested() { return requested.load(); }

}  // namespace record_store::postgres

// Only a session on a server waits on something outside the process, so
// this is the server engine's; on files it marks the request and no more.
extern "C" void record_store_interrupt(void) {
  using namespace record_store::postgres;
  requested = true;
  int fd = wake_fd.load();
  if (fd >= 0) {
    ssize_t ignored = write(fd, "!", 1);
    (void)ignored;
  }
}
