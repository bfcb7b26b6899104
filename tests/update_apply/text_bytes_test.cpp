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
  for (unsigned char byte : c.bytes)
    *out << digits[byte >> 4] << digits[byte & 15];
}

class IsValidUtf8 : public testing::TestWithParam<Utf8Case> {};

TEST_P(IsValidUtf8, AcceptsOnlyWellFormedSequences) {
  EXPECT_EQ(is_valid_utf8(GetParam().bytes), GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P(Bytes, IsValidUtf8, testing::ValuesIn(kUtf8Cases));

TEST(Printable, EscapesWhatATerminalWouldMisread) {
  EXPECT_EQ(printable("a\tb\\c\r\n"), "a\\tb\\\\c\\r\\n");
  EXPECT_EQ(printable("\xC3\xA9"), "\xC3\xA9");
  EXPECT_EQ(printable("\xE9"), "\\xE9");
  EXPECT_EQ(printable("\x1B[2J"), "\\x1B[2J");
  EXPECT_EQ(printable("\xC2\x9B"), "\\xC2\\x9B");  // C1 control
}

TEST(DisplayWidth, CountsCharactersNotBytes) {
  EXPECT_EQ(display_width("abc"), 3u);
  EXPECT_EQ(display_width("\xC3\xA9t\xC3\xA9"), 3u);
}

}  // namespace
