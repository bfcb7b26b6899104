#include "scratch_files.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <sddl.h>  // after windows.h, which it needs

#include <cerrno>
#include <cstdio>

#include "wide_paths_windows.h"

namespace {

// The user's temporary folder, with its closing backslash.
std::wstring temporary_folder() {
  wchar_t buffer[MAX_PATH + 1];
  DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
  if (length == 0 || length > MAX_PATH) return L".\\";
  return std::wstring(buffer, length);
}

// A name no one else is using now: the process and a count, and the clock
// for a process number used again.
std::wstring unique_name(const char *name_start) {
  static LONG count = 0;
  LARGE_INTEGER clock{};
  QueryPerformanceCounter(&clock);
  wchar_t suffix[64];
  std::swprintf(suffix, 64, L"%lx-%lx-%llx", GetCurrentProcessId(),
                static_cast<unsigned long>(InterlockedIncrement(&count)),
                static_cast<unsigned long long>(clock.QuadPart));
  return temporary_folder() + wide_from_utf8(name_start) + suffix;
}

// Only the owner (the user who made it) may use what is made with this;
// the temporary folder may be shared (TMP can name any folder).
class OwnerOnly {
 public:
  OwnerOnly() {
    attributes_.nLength = sizeof attributes_;
    attributes_.bInheritHandle = FALSE;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(
            L"D:P(A;OICI;FA;;;OW)", SDDL_REVISION_1,
            &attributes_.lpSecurityDescriptor, nullptr))
      attributes_.lpSecurityDescriptor = nullptr;
  }
  ~OwnerOnly() { LocalFree(attributes_.lpSecurityDescriptor); }
  OwnerOnly(const OwnerOnly &) = delete;
  OwnerOnly &operator=(const OwnerOnly &) = delete;
  SECURITY_ATTRIBUTES *get() { return &attributes_; }

 private:
  SECURITY_ATTRIBUTES attributes_{};
};

constexpr int kTries = 100;

bool name_taken(DWORD error) {
  return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
}

}  // namespace

std::string scratch_folder() {
  std::wstring folder = temporary_folder();
  folder.pop_back();
  return utf8_from_wide(folder);
}

int private_scratch_file(const char *name_start) {
  OwnerOnly owner_only;
  for (int i = 0; i < kTries; i++) {
    // Shared with nobody, and deleted by the system when its last handle
    // closes, however the process ends.
    HANDLE handle = CreateFileW(
        unique_name(name_start).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
        owner_only.get(), CREATE_NEW,
        FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      DWORD error = GetLastError();
      if (name_taken(error)) continue;
      return fail_with_system_error(error);
    }
    int descriptor =
        _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
    if (descriptor < 0) {
      CloseHandle(handle);
      errno = EMFILE;
    }
    return descriptor;
  }
  errno = EEXIST;
  return -1;
}

std::string make_private_folder(const char *name_start) {
  OwnerOnly owner_only;
  for (int i = 0; i < kTries; i++) {
    std::wstring folder = unique_name(name_start);
    if (CreateDirectoryW(folder.c_str(), owner_only.get()))
      return utf8_from_wide(folder);
    DWORD error = GetLastError();
    if (!name_taken(error)) {
      fail_with_system_error(error);
      return "";
    }
  }
  errno = EEXIST;
  return "";
}

std::string path_in_folder(const std::string &folder, const char *name) {
  return folder + "\\" + name;
}

bool path_is_missing(const std::string &path) {
  if (GetFileAttributesW(wide_from_utf8(path).c_str()) != INVALID_FILE_ATTRIBUTES)
    return false;
  DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

void remove_file(const std::string &path) {
  DeleteFileW(wide_from_utf8(path).c_str());
}

void remove_folder(const std::string &path) {
  RemoveDirectoryW(wide_from_utf8(path).c_str());
}
