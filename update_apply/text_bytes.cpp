#include "text_bytes.h"

#include <cstdio>

namespace {

// The length of the well-formed UTF-8 sequence at bytes[at], or 0.
std::size_t utf8_sequence(std::string_view bytes, std::size_t at) {
  auto byte = [&](std::size_t i) {
    return static_cast<unsigned char>(bytes[i]);
  };
  unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  std::size_t length;
  unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (at + length > bytes.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t i = 2; i < length; i++)
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  return length;
}

// U+0080 to U+009F, which a terminal may take as a control sequence.
bool is_c1_control(std::string_view bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]) == 0xC2 &&
         at + 1 < bytes.size() &&
         static_cast<unsigned char>(bytes[at + 1]) < 0xA0;
}

void append_escape(std::string &text, unsigned char byte) {
  char escape[8];
  std::snprintf(escape, sizeof escape, "\\x%02X", byte);
  text += escape;
}

// The bytes rewritten a character at a time.  substitute(text, at, length)
// sees each well-formed UTF-8 sequence (length > 0) and each byte that is
// not part of one (length 0).  When it appends something in place of the
// byte at `at` and returns true, the walk goes on at the next byte;
// otherwise the sequence is copied.  It must substitute when length is 0.
template <typename Substitute>
std::string rewritten(std::string_view bytes, Substitute substitute) {
  std::string text;
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t length = utf8_sequence(bytes, at);
    if (substitute(text, at, length)) {
      at++;
    } else {
      text.append(bytes, at, length);
      at += length;
    }
  }
  return text;
}

unsigned char byte_at(std::string_view bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]);
}

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t length = utf8_sequence(bytes, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

std::string printable(std::string_view bytes) {
  return rewritten(bytes, [bytes](std::string &text, std::size_t at,
                                  std::size_t length) {
    unsigned char c = byte_at(bytes, at);
    switch (c) {
      case '\\': text += "\\\\"; return true;
      case '\t': text += "\\t"; return true;
      case '\r': text += "\\r"; return true;
      case '\n': text += "\\n"; return true;
      default: break;
    }
    if (length > 0 && !is_control(c) && !is_c1_control(bytes, at))
      return false;
    append_escape(text, c);
    return true;
  });
}

std::string utf8_with_replacements(std::string_view bytes) {
  return rewritten(bytes, [](std::string &text, std::size_t, std::size_t length) {
    if (length > 0) return false;
    text += "\xEF\xBF\xBD";
    return true;
  });
}

std::string escaped_bytes(std::string_view bytes) {
  return rewritten(bytes, [bytes](std::string &text, std::size_t at,
                                  std::size_t length) {
    unsigned char c = byte_at(bytes, at);
    if (c == '\\') {
      text += "\\\\";
    } else if (length == 0 || is_control(c)) {
      append_escape(text, c);
    } else {
      return false;
    }
    return true;
  });
}

std::string hex_digits(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char c : bytes) {
    text += digits[c >> 4];
    text += digits[c & 15];
  }
  return text;
}

std::size_t display_width(std::string_view text) {
  std::size_t width = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) width++;
  return width;
}

std::string quoted(std::string_view bytes) {
  return "\"" + printable(bytes) + "\"";
}
