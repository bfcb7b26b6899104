// Where and when a session runs, as the system tells it.
#include <ctime>

#include "history.h"

#ifdef _WIN32
#include <windows.h>

#include "wide_text.h"
#else
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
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
  std::string text;
  char block[4096];
  ssize_t got;
  while ((got = read(file, block, sizeof block)) > 0 ||
         (got < 0 && errno == EINTR))
    if (got > 0) text.append(block, static_cast<size_t>(got));
  close(file);
  // name:password:uid:...
  const std::string id = std::to_string(uid) + ":";
  for (size_t line = 0; line < text.size();) {
    size_t end = std::min(text.find('\n', line), text.size());
    size_t name_end = text.find(':', line);
    size_t id_at = name_end < end ? text.find(':', name_end + 1) + 1 : 0;
    if (id_at > 0 && id_at + id.size() <= end &&
        text.compare(id_at, id.size(), id) == 0)
      return text.substr(line, name_end - line);
    line = end + 1;
  }
  return "";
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
