/*
 * Reads and sets environment variables through the wide Windows calls, converting from and to
 * UTF-8.
 */
#include "environment.h"

#include "wide_paths_windows.h"

std::optional<std::string> environment_setting(const char *name) {
  std::wstring wide_name = wide_from_utf8(name);
  std::wstring value(256, L'\0');
  for (;;) {
    // An empty value also gives length 0, so an old error must not linger and make it look unset.
    SetLastError(ERROR_SUCCESS);
    DWORD length = GetEnvironmentVariableW(wide_name.c_str(), value.data(),
                                           static_cast<DWORD>(value.size()));
    if (length == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (length < value.size()) {
      value.resize(length);
      return utf8_from_wide(value);
    }
    // For a buffer too small, length counts the terminating null: 300 characters give 301, and the
    // next round fits.
    value.resize(length);
  }
}

bool set_environment_setting(const char *name, const std::string &value) {
  return SetEnvironmentVariableW(wide_from_utf8(name).c_str(),
                                 wide_from_utf8(value).c_str()) != 0;
}
