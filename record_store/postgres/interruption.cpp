#include "interruption.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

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

#ifdef _WIN32
// Set by record_store_interrupt() to wake the watcher; null before it runs.
std::atomic<HANDLE> wake_event{nullptr};

void wait_for_wake() { WaitForSingleObject(wake_event.load(), INFINITE); }
void pause_a_moment(int ms) { Sleep(static_cast<DWORD>(ms)); }

// The socket is libpq's, from Winsock, which libpq has loaded: found there
// rather than imported, so that the store itself needs nothing beyond
// KERNEL32.
void shut_socket(int socket) {
  using Shutdown = int(WINAPI *)(UINT_PTR, int);
  HMODULE winsock = GetModuleHandleW(L"ws2_32.dll");
  if (winsock == nullptr) return;
  auto shut = reinterpret_cast<Shutdown>(
      reinterpret_cast<void *>(GetProcAddress(winsock, "shutdown")));
  if (shut != nullptr) shut(static_cast<UINT_PTR>(socket), 2 /* SD_BOTH */);
}

bool start_waking() {
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (event == nullptr) return false;
  wake_event = event;
  return true;
}

void wake() {
  if (HANDLE event = wake_event.load()) SetEvent(event);
}
#else
// The pipe that wakes the watcher; -1 before it runs.
int wake_read_fd = -1;
std::atomic<int> wake_fd{-1};

void wait_for_wake() {
  char byte;
  while (read(wake_read_fd, &byte, 1) < 0) {
  }
}
void pause_a_moment(int ms) { poll(nullptr, 0, ms); }
void shut_socket(int socket) { shutdown(socket, SHUT_RDWR); }

bool start_waking() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return false;
  wake_read_fd = ends[0];
  wake_fd = ends[1];
  return true;
}

// Only write(), which a signal handler may call.
void wake() {
  int fd = wake_fd.load();
  if (fd >= 0) {
    ssize_t ignored = write(fd, "!", 1);
    (void)ignored;
  }
}
#endif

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
      if (socket >= 0) shut_socket(socket);
    }
  }
}

void run_watcher() {
  // Asleep until the first interrupt; from then on, looking every few
  // milliseconds, for the process is about to end its sessions.
  wait_for_wake();
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(table_lock());
      look_after_all();
    }
    pause_a_moment(kLookEveryMs);
  }
}

// Without a watcher, an interrupt still stops every new statement.
void start_watcher() {
  if (!start_waking()) return;
  try {
    std::thread(run_watcher).detach();
  } catch (const std::system_error &) {
  }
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
  wake();
}
