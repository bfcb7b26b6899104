#include "file_access.h"

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <climits>

#include "wide_paths_windows.h"

// The C runtime's descriptors carry the handles; every read and write goes
// to the handle itself, so the runtime's text mode and buffering never
// come between the program and the file.
namespace {

HANDLE handle_of(int descriptor) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
}

DWORD chunk(std::size_t size) {
  return size > static_cast<std::size_t>(INT_MAX) ? INT_MAX
                                                  : static_cast<DWORD>(size);
}

OVERLAPPED at_offset(long long offset) {
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
  where.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return where;
}

// A read that found the end: of a file, or of a pipe whose writer closed.
bool at_end(DWORD error) {
  return error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE;
}

}  // namespace

int open_to_read(const std::string &name) {
  // Others may read, write, rename and delete it meanwhile, as on POSIX;
  // the script-changed check tells when they wrote.  Backup semantics let a
  // folder be opened, so that it is refused as one.
  HANDLE handle = CreateFileW(wide_from_utf8(name).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                              nullptr);
  if (handle == INVALID_HANDLE_VALUE) return fail_with_system_error(GetLastError());
  int descriptor =
      _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
  if (descriptor < 0) {
    CloseHandle(handle);
    errno = EMFILE;
  }
  return descriptor;
}

ssize_t read_some(int descriptor, char *bytes, std::size_t size) {
  DWORD count = 0;
  if (ReadFile(handle_of(descriptor), bytes, chunk(size), &count, nullptr))
    return static_cast<ssize_t>(count);
  DWORD error = GetLastError();
  return at_end(error) ? 0 : fail_with_system_error(error);
}

ssize_t read_at(int descriptor, char *bytes, std::size_t size, long long offset) {
  OVERLAPPED where = at_offset(offset);
  DWORD count = 0;
  if (ReadFile(handle_of(descriptor), bytes, chunk(size), &count, &where))
    return static_cast<ssize_t>(count);
  DWORD error = GetLastError();
  return at_end(error) ? 0 : fail_with_system_error(error);
}

bool write_all_at(int descriptor, const char *bytes, std::size_t size,
                  long long offset) {
  while (size > 0) {
    OVERLAPPED where = at_offset(offset);
    DWORD count = 0;
    if (!WriteFile(handle_of(descriptor), bytes, chunk(size), &count, &where)) {
      fail_with_system_error(GetLastError());
      return false;
    }
    if (count == 0) {
      errno = EIO;
      return false;
    }
    bytes += count;
    size -= count;
    offset += count;
  }
  return true;
}

bool rewind_file(int descriptor) {
  LARGE_INTEGER start{};
  if (SetFilePointerEx(handle_of(descriptor), start, nullptr, FILE_BEGIN)) return true;
  fail_with_system_error(GetLastError());
  return false;
}

void close_file(int descriptor) { _close(descriptor); }

bool file_facts(int descriptor, FileFacts &facts) {
  HANDLE handle = handle_of(descriptor);
  facts = FileFacts{};
  if (GetFileType(handle) != FILE_TYPE_DISK) return true;  // a pipe, a console
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(handle, &information)) {
    fail_with_system_error(GetLastError());
    return false;
  }
  facts.directory = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  facts.regular = !facts.directory;
  facts.size = static_cast<long long>(information.nFileSizeHigh) << 32 |
               information.nFileSizeLow;
  // In 100 ns steps; one number says it all.
  facts.written_seconds =
      static_cast<int64_t>(information.ftLastWriteTime.dwHighDateTime) << 32 |
      information.ftLastWriteTime.dwLowDateTime;
  return true;
}
