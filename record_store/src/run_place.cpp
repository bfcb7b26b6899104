// Where and when a session runs, as the system tells it.
#include <ctime>

#include "history.h"

#ifdef _WIN32
#include <windows.h>

#include "wide_text.h"
#else
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#endif

namespace record_store {

std::string utc_now() {
  std::tm parts{};
#ifdef _WIN32
  SYSTEMTIME now;
  GetSystemTime(&now);
  parts.tm_year = now.wYear - 1900;
  parts.tm_mon = now.wMonth - 1;
  parts.tm_mday = now.wDay;
  parts.tm_hour = now.wHour;
  parts.tm_min = now.wMinute;
  parts.tm_sec = now.wSecond;
#else
  std::time_t now = std::time(nullptr);
  if (gmtime_r(&now, &parts) == nullptr) return "";
#endif
  char text[32];
  size_t size = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return std::string(text, size);
}

#ifdef _WIN32

std::string host_name() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  if (!GetComputerNameW(name, &size)) return "";
  return utf8_from_wide(std::wstring(name, size));
}

// From the environment, which needs nothing beyond KERNEL32: the user's
// name is the one Windows logged the process on with.
std::string user_name() {
  wchar_t name[256];
  DWORD size = GetEnvironmentVariableW(L"USERNAME", name, 256);
  if (size == 0 || size >= 256) return "";
  return utf8_from_wide(std::wstring(name, size));
}

#else

std::string host_name() {
  char name[256];
  if (gethostname(name, sizeof name) != 0) return "";
  name[sizeof name - 1] = '\0';
  return name;
}

namespace {

// The name of the user with this id in /etc/passwd, or "".  Read by hand:
// the C library's lookup of users can crash when it runs out of memory.
std::string name_in_passwd(uid_t uid) {
  int file = open("/etc/passwd", O_RDONLY | O_CLOEXEC);
  if (file < 0) return "";
  const std::string id = std::to_string(uid) + ":";
  std::string found;
  char block[4096];
  std::string line;
  for (;;) {
    ssize_t got = read(file, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    for (ssize_t i = 0; i < got && found.empty(); i++) {
      if (block[i] != '\n') {
        line += block[i];
        continue;
      }
      // name:password:uid:...
      std::string::size_type first = line.find(':');
      std::string::size_type second =
          first == std::string::npos ? first : line.find(':', first + 1);
      if (second != std::string::npos &&
          line.compare(second + 1, id.size(), id) == 0)
        found = line.substr(0, first);
      line.clear();
    }
    if (!found.empty()) break;
  }
  close(file);
  return found;
}

}  // namespace

// The login name the environment gives, as on Windows, else the files
// database's name for the user, else the number.
std::string user_name() {
  for (const char *variable : {"LOGNAME", "USER"}) {
    const char *name = std::getenv(variable);
    if (name != nullptr && *name != '\0') return name;
  }
  uid_t uid = geteuid();
  std::string name = name_in_passwd(uid);
  return name.empty() ? "uid " + std::to_string(uid) : name;
}

#endif

}  // namespace record_store
