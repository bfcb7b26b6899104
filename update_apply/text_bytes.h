// Store texts are bytes as received, in no particular encoding.  These
// helpers decide how such bytes are shown.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Whether the bytes are well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// The bytes for a terminal: well-formed UTF-8 passes through; a backslash
// becomes \\, tab, CR and LF become \t, \r and \n, and every other control
// character (C0, DEL, C1) or byte that is not part of well-formed UTF-8
// becomes \xNN, one for each byte.
std::string printable(std::string_view bytes);

// printable() between double quotes, as messages show a field.
std::string quoted(std::string_view bytes);

// The bytes for a reader that takes nothing but UTF-8: well-formed UTF-8
// passes through, and every other byte becomes U+FFFD, one for each byte.
std::string utf8_with_replacements(std::string_view bytes);

// The bytes in a reversible form that is UTF-8 and one line: a backslash
// becomes \\, and every control byte (0x00 to 0x1F, 0x7F) and every byte
// that is not part of well-formed UTF-8 becomes \xNN (two upper-case
// hexadecimal digits).  Everything else passes through, so reading \\ as a
// backslash and \xNN as the byte NN gives the bytes back.
std::string escaped_bytes(std::string_view bytes);

// The bytes as hexadecimal, two lower-case digits for each.
std::string hex_digits(std::string_view bytes);

// How many columns printable() text takes, counting one per character.
std::size_t display_width(std::string_view text);
