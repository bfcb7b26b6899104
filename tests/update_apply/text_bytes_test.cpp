/*
 * Checks how bytes of unknown encoding are judged and made fit to show or store as UTF-8. One
 * table of byte strings drives three parameterised tests: the validity check itself, the escaping
 * that can be undone, and the replacement that cannot. The later two use is_valid_utf8() to judge
 * their results, so they mean little while the first one fails. Plain tests then fix the exact
 * spelling of the escapes and the width of text.
 */
#include "text_bytes.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct Utf8Case {
  std::string bytes;
  bool valid;
};

const Utf8Case kUtf8Cases[] = {
    {"", true},
    {"plain, with\ttab", true},
    {"\xC3\xA9t\xC3\xA9", true},  // é
    {"\xE2\x82\xAC", true},       // €
    {"\xF0\x9F\x98\x80", true},   // U+1F600
    {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
    {"\xE9t\xE9", false},         // Latin-1
    {"\xC3", false},              // cut short
    {"\xC0\xAF", false},          // overlong
    {"\xE0\x80\xAF", false},      // overlong
    {"\xED\xA0\x80", false},      // surrogate
    {"\xF4\x90\x80\x80", false},  // above U+10FFFF
    {"\x80", false},              // lone continuation
    {"\xFF", false},
};

// Names the case in test listings by its bytes in hexadecimal.
void PrintTo(const Utf8Case &c, std::ostream *out) {
  static const char digits[] = "0123456789ABCDEF";
  *out << (c.bytes.empty() ? "empty" : "");
  // The bytes are taken as unsigned, since a negative char would index outside the digits. 0xE9
  // gives E9.
  for (unsigned char byte : c.bytes)
    *out << digits[byte >> 4] << digits[byte & 15];
}

class IsValidUtf8 : public testing::TestWithParam<Utf8Case> {};

TEST_P(IsValidUtf8, AcceptsOnlyWellFormedSequences) {
  EXPECT_EQ(is_valid_utf8(GetParam().bytes), GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P(Bytes, IsValidUtf8, testing::ValuesIn(kUtf8Cases));

// Tab and line ends get short escapes here, whereas escaped_bytes() writes them as \x09, \x0D and
// \x0A. Well-formed UTF-8 stays as it is unless it encodes a control character.
TEST(Printable, EscapesWhatATerminalWouldMisread) {
  EXPECT_EQ(printable("a\tb\\c\r\n"), "a\\tb\\\\c\\r\\n");
  EXPECT_EQ(printable("\xC3\xA9"), "\xC3\xA9");
  EXPECT_EQ(printable("\xE9"), "\\xE9");
  EXPECT_EQ(printable("\x1B[2J"), "\\x1B[2J");
  EXPECT_EQ(printable("\xC2\x9B"), "\\xC2\\x9B");  // C1 control
}

// Reads escaped_bytes() text back: \\ is a backslash, \xNN the byte NN.
std::string unescaped(const std::string &text) {
  std::string bytes;
  for (std::size_t at = 0; at < text.size(); at++) {
    if (text[at] != '\\') {
      bytes += text[at];
    } else if (text.compare(at, 2, "\\\\") == 0) {
      bytes += '\\';
      // Steps over the second backslash, so that it does not start an escape of its own.
      at++;
    } else {
      // Expects two hexadecimal digits after the x; std::stoi throws if there is no number, which
      // fails the test.
      bytes += static_cast<char>(std::stoi(text.substr(at + 2, 2), nullptr, 16));
      // Together with the loop's own step this passes the four characters of \xNN.
      at += 3;
    }
  }
  return bytes;
}

TEST_P(IsValidUtf8, EscapedBytesAreUtf8AndGiveTheBytesBack) {
  // The second text has backslashes around the bytes and something that already looks like an
  // escape. Were its backslash left single, \x41 would read back as the letter A and the bytes
  // would be lost.
  for (const std::string &bytes :
       {GetParam().bytes, "\\" + GetParam().bytes + "\\x41\\"}) {
    std::string escaped = escaped_bytes(bytes);
    EXPECT_TRUE(is_valid_utf8(escaped));
    EXPECT_EQ(unescaped(escaped), bytes);
  }
  // Text comes back unchanged only if nothing needed escaping. The tab is the only control
  // character in the valid rows and no row has a backslash, so these two conditions are enough for
  // this table.
  bool has_control = GetParam().bytes.find('\t') != std::string::npos;
  EXPECT_EQ(escaped_bytes(GetParam().bytes) == GetParam().bytes,
            GetParam().valid && !has_control);
}

TEST_P(IsValidUtf8, ReplacementsGiveUtf8AndKeepWhatWasUtf8) {
  std::string text = utf8_with_replacements(GetParam().bytes);
  EXPECT_TRUE(is_valid_utf8(text));
  // A changed text is expected exactly for the invalid rows, so valid input must pass untouched.
  EXPECT_EQ(text == GetParam().bytes, GetParam().valid);
}

TEST(EscapedBytes, EscapesTheBackslashControlsAndWhatIsNotUtf8) {
  EXPECT_EQ(escaped_bytes("a\\b"), "a\\\\b");
  // The length of 8 keeps the leading NUL. The lone 0xE9 is escaped, while the two bytes of é
  // after it stay.
  EXPECT_EQ(escaped_bytes(std::string("\0\t\r\n\x7F\xE9\xC3\xA9", 8)),
            "\\x00\\x09\\x0D\\x0A\\x7F\\xE9\xC3\xA9");
  // Each of the two stray bytes becomes one U+FFFD, and the t between them survives.
  EXPECT_EQ(utf8_with_replacements("\xE9t\xC3"), "\xEF\xBF\xBDt\xEF\xBF\xBD");
  EXPECT_EQ(hex_digits(std::string("\0\x1F\xAB", 3)), "001fab");
}

TEST(DisplayWidth, CountsCharactersNotBytes) {
  EXPECT_EQ(display_width("abc"), 3u);
  // Five bytes, but three characters.
  EXPECT_EQ(display_width("\xC3\xA9t\xC3\xA9"), 3u);
}

}  // namespace
