// Windows only: text is UTF-8 inside the store, and wide (UTF-16) at the
// system's calls.
#pragma once

#include <string>

namespace record_store {

// Invalid input gives U+FFFD in place of what cannot be converted.
std::wstring wide_from_utf8(const std::string &text);
std::string utf8_from_wide(const std::wstring &text);

}  // namespace record_store
