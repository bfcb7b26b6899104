#include <windows.h>

#include <cstring>

#include "system_files.h"
#include "wide_text.h"

namespace record_store {
namespace {

// ERROR_DISK_QUOTA_EXCEEDED, which mingw's headers lack.
constexpr SystemError kDiskQuotaExceeded = 1295;

bool is_separator(char c) { return c == '/' || c == '\\'; }

bool has_drive(const std::string &path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

// A handle that asks for no access, for looking at a file or folder: it
// shares everything, so it never stands in another opener's way, and its
// closing drops no lock SQLite holds through its own handle.
HANDLE open_for_looking(const std::string &path) {
  return CreateFileW(wide_from_utf8(path).c_str(), 0,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                     nullptr);
}

}  // namespace

std::string system_reason(SystemError error) {
  switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return "the disk is full";
    case kDiskQuotaExceeded: return "the disk quota is used up";
  }
  wchar_t *text = nullptr;
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<wchar_t *>(&text),
      0, nullptr);
  std::wstring words = length > 0 ? std::wstring(text, length) : L"";
  LocalFree(text);
  // The system's sentences end in a full stop and a line break.
  while (!words.empty() && (words.back() == L'\n' || words.back() == L'\r' ||
                            words.back() == L' ' || words.back() == L'.'))
    words.pop_back();
  std::string number = "Windows error " + std::to_string(error);
  return words.empty() ? number : utf8_from_wide(words) + " (" + number + ")";
}

bool is_disk_full(SystemError error) {
  return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL ||
         error == kDiskQuotaExceeded;
}

bool is_access_denied(SystemError error) {
  return error == ERROR_ACCESS_DENIED;
}

bool is_plain_io_error(SystemError error) { return error == ERROR_IO_DEVICE; }

std::string name_problem(const std::string &path) {
  size_t at = 0;
  if (path.rfind("\\\\?\\", 0) == 0 || path.rfind("\\\\.\\", 0) == 0) at = 4;
  if (has_drive(path.substr(at))) at += 2;
  for (; at < path.size(); at++) {
    unsigned char c = static_cast<unsigned char>(path[at]);
    if (c < 32 || std::strchr("<>:\"|?*", c) != nullptr)
      return c < 32 ? "the name holds a control character, which Windows "
                      "does not allow in file names"
                    : std::string("the name holds '") + static_cast<char>(c) +
                          "', which Windows does not allow in file names";
  }
  return "";
}

PathKind path_kind(const std::string &path, SystemError &error) {
  DWORD attributes = GetFileAttributesW(wide_from_utf8(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    error = static_cast<SystemError>(GetLastError());
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
               ? PathKind::missing
               : PathKind::unreachable;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return PathKind::folder;
  return attributes & FILE_ATTRIBUTE_DEVICE ? PathKind::other : PathKind::file;
}

// Windows has no FIFOs in the file system; its links (symbolic links,
// junctions) are reparse points.
EntryKind entry_kind(const std::string &path, SystemError &error) {
  DWORD attributes = GetFileAttributesW(wide_from_utf8(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    error = static_cast<SystemError>(GetLastError());
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
               ? EntryKind::missing
               : EntryKind::unreachable;
  }
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return EntryKind::link;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return EntryKind::folder;
  return attributes & FILE_ATTRIBUTE_DEVICE ? EntryKind::other
                                            : EntryKind::file;
}

namespace {

// Whether the file opens with this access, sharing everything; false with
// error set when it does not.
bool opens_with(const std::wstring &path, DWORD access, SystemError &error) {
  HANDLE file = CreateFileW(path.c_str(), access,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = static_cast<SystemError>(GetLastError());
    return false;
  }
  CloseHandle(file);
  return true;
}

}  // namespace

// Windows keeps no write permission on folders that a program could read
// cheaply (a folder's read-only mark means nothing), so a folder is taken
// to be writable and SQLite says otherwise when it is not.
bool may_write(const std::string &path, SystemError &error) {
  std::wstring wide = wide_from_utf8(path);
  DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY))
    return true;
  return opens_with(wide, GENERIC_READ | GENERIC_WRITE, error);
}

bool may_read(const std::string &path, SystemError &error) {
  return opens_with(wide_from_utf8(path), GENERIC_READ, error);
}

std::string file_identity(const std::string &path) {
  HANDLE file = open_for_looking(path);
  if (file == INVALID_HANDLE_VALUE) return "";
  BY_HANDLE_FILE_INFORMATION info;
  bool known = GetFileInformationByHandle(file, &info) != 0;
  CloseHandle(file);
  if (!known) return "";
  return std::to_string(info.dwVolumeSerialNumber) + ":" +
         std::to_string(info.nFileIndexHigh) + ":" +
         std::to_string(info.nFileIndexLow);
}

int64_t free_bytes(const std::string &folder) {
  ULARGE_INTEGER available;
  if (!GetDiskFreeSpaceExW(wide_from_utf8(folder).c_str(), &available, nullptr,
                           nullptr))
    return -1;
  return static_cast<int64_t>(available.QuadPart);
}

SystemError sync_folder(const std::string &) { return 0; }

const bool kRemovesOpenFiles = false;

void remove_file(const std::string &path) {
  DeleteFileW(wide_from_utf8(path).c_str());
}

std::string folder_of(const std::string &path) {
  size_t root = has_drive(path) ? 2 : 0;
  size_t slash = path.size();
  while (slash > root && !is_separator(path[slash - 1])) slash--;
  if (slash == root) return root == 0 ? "." : path.substr(0, root) + ".";
  // A separator that begins the path is its root, and stays.
  size_t end = slash - 1;
  if (end == root) end++;
  return path.substr(0, end);
}

// A drive letter begins neither a URI nor ":memory:", so "C:name" is
// handed on as it is too.
bool is_absolute_path(const std::string &path) {
  return has_drive(path) || (!path.empty() && is_separator(path[0]));
}

const char *system_vfs_name() { return "win32"; }

}  // namespace record_store
