#include "dry_run_files.h"

#include <cstdlib>
#include <cstring>

#include "wide_paths_windows.h"

namespace {

constexpr unsigned char kJournalMark[] = {0xd9, 0xd5, 0x05, 0xf9,
                                          0x20, 0xa1, 0x63, 0xd7};
constexpr DWORD kReservedByte = 0x40000001;

// Opened to look only: every other opener may read, write and delete on.
HANDLE open_to_look(const std::string &path) {
  return CreateFileW(wide_from_utf8(path).c_str(), GENERIC_READ,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool begins_with_mark(const std::string &journal) {
  HANDLE file = open_to_look(journal);
  if (file == INVALID_HANDLE_VALUE) return false;
  unsigned char mark[sizeof kJournalMark] = {};
  DWORD got = 0;
  bool marked = ReadFile(file, mark, sizeof mark, &got, nullptr) &&
                got == sizeof mark &&
                std::memcmp(mark, kJournalMark, sizeof mark) == 0;
  CloseHandle(file);
  return marked;
}

// Windows has no way to ask who holds a lock: the byte is taken, without
// waiting, and given back at once.  A writer that comes in that moment
// finds the store busy and tries again, as it does for any reader.
bool reserved_byte_held(HANDLE store) {
  OVERLAPPED at{};
  at.Offset = kReservedByte;
  if (!LockFileEx(store, LOCKFILE_FAIL_IMMEDIATELY | LOCKFILE_EXCLUSIVE_LOCK,
                  0, 1, 0, &at))
    return true;
  UnlockFileEx(store, 0, 1, 0, &at);
  return false;
}

bool process_gone(unsigned long pid) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                               static_cast<DWORD>(pid));
  if (process == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER;
  DWORD status = 0;
  bool gone = GetExitCodeProcess(process, &status) && status != STILL_ACTIVE;
  CloseHandle(process);
  return gone;
}

}  // namespace

bool left_a_journal(const std::string &store) {
  std::string journal = store + "-journal";
  DWORD attributes = GetFileAttributesW(wide_from_utf8(journal).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
    return false;  // nothing, or nothing the store would play back
  if (!begins_with_mark(journal)) return false;
  HANDLE file = open_to_look(store);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool in_use = reserved_byte_held(file);
  CloseHandle(file);
  return !in_use;
}

std::string process_id_text() { return std::to_string(GetCurrentProcessId()); }

// The scratch folder is the user's own temporary folder, so every folder
// named so in it is one of this user's dry runs.
void remove_abandoned_copies(const std::string &scratch, const char *prefix) {
  std::wstring folder = wide_from_utf8(scratch) + L"\\";
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + wide_from_utf8(prefix) + L"*").c_str(),
                                 &found);
  if (search == INVALID_HANDLE_VALUE) return;
  std::size_t prefix_size = std::strlen(prefix);
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
      continue;
    std::string name = utf8_from_wide(found.cFileName);
    unsigned long pid =
        std::strtoul(name.c_str() + prefix_size, nullptr, 10);
    if (pid == 0 || !process_gone(pid)) continue;
    std::wstring path = folder + found.cFileName;
    for (const wchar_t *file : {L"\\records.db", L"\\records.db-journal"})
      DeleteFileW((path + file).c_str());
    RemoveDirectoryW(path.c_str());
  } while (FindNextFileW(search, &found));
  FindClose(search);
}
