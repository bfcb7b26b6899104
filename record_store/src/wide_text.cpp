/*
 * Converts text between UTF-8 and UTF-16 in two system calls: one measures, the next fills a
 * string of that length.
 */
#include "wide_text.h"

#include <windows.h>

namespace record_store {

std::wstring wide_from_utf8(const std::string &text) {
  // The system call fails on a size of zero, so empty text returns here.
  if (text.empty()) return {};
  int size = static_cast<int>(text.size());
  int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
  return wide;
}

std::string utf8_from_wide(const std::wstring &text) {
  if (text.empty()) return {};
  int size = static_cast<int>(text.size());
  // Passing the size keeps the terminator out of the count: L"é" gives 2, not 3.
  int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0,
                                   nullptr, nullptr);
  std::string utf8(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, utf8.data(), length,
                      nullptr, nullptr);
  return utf8;
}

}  // namespace record_store
