// Where and when a session runs, as the system tells it.
#include <ctime>

#include "history.h"

#ifdef _WIN32
#include <windows.h>

#include "wide_text.h"
#else
#include <pwd.h>
#include <unistd.h>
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

std::string user_name() {
  struct passwd entry, *found = nullptr;
  char room[4096];
  if (getpwuid_r(geteuid(), &entry, room, sizeof room, &found) != 0 ||
      found == nullptr)
    return "";
  return found->pw_name;
}

#endif

}  // namespace record_store
