#include "program_location.h"

#include <vector>

#include "wide_paths_windows.h"

namespace {

// The executable's full path; "" when it cannot be told.
std::wstring own_file() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(),
                                 static_cast<DWORD>(buffer.size()));
    if (n == 0) return L"";
    if (n < buffer.size()) return std::wstring(buffer.data(), n);
    buffer.resize(buffer.size() * 2);  // cut short: try a larger buffer
  }
}

}  // namespace

std::string beside_this_program(const std::string &relative) {
  std::wstring path = own_file();
  std::size_t slash = path.rfind(L'\\');
  if (slash == std::wstring::npos) return "";
  path.resize(slash);
  // The loader takes a full path as it stands only with backslashes and
  // without "." and ".." in it.
  std::wstring rest = wide_from_utf8(relative);
  for (std::size_t start = 0, end; start <= rest.size(); start = end + 1) {
    end = rest.find(L'/', start);
    if (end == std::wstring::npos) end = rest.size();
    std::wstring part = rest.substr(start, end - start);
    if (part.empty() || part == L".") continue;
    if (part == L"..") {
      std::size_t up = path.rfind(L'\\');
      if (up != std::wstring::npos) path.resize(up);
      continue;
    }
    path += L'\\' + part;
  }
  return utf8_from_wide(path);
}

// LoadLibrary searches for a relative path as for a bare name; a full path
// it takes as it stands.
std::string as_file_path(const std::string &path) {
  std::wstring wide = wide_from_utf8(path);
  for (wchar_t &c : wide)
    if (c == L'/') c = L'\\';
  DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) return path;
  std::wstring full(size, L'\0');
  DWORD length = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return path;
  full.resize(length);
  return utf8_from_wide(full);
}
