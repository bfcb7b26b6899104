// The number conversions on their own: how many characters form the number
// and what it is worth.
#include <gtest/gtest.h>

#include <cstring>

extern "C" {
#include "number_field.h"
}

namespace {

// When used is 0 the value column is ignored, since a failed conversion must leave the caller's
// variable alone.
struct Case {
  const char *text;
  size_t used;  // 0: no number
  int32_t value;
};

template <size_t N>
void check(const Case (&cases)[N],
           size_t (*convert)(const char *, size_t, int32_t *)) {
  for (const Case &c : cases) {
    // A marker that no case expects as its result, so a write by a failed conversion shows up.
    int32_t value = 12345;
    size_t used = convert(c.text, std::strlen(c.text), &value);
    EXPECT_EQ(used, c.used) << c.text;
    EXPECT_EQ(value, c.used ? c.value : 12345) << c.text;
  }
}

// One past either end of the 32-bit range fails as a whole instead of wrapping or stopping early.
// Only one sign is taken, and "0x1F" is worth 0 because the x ends the number.
TEST(ConvertDecimal, Forms) {
  static const Case cases[] = {
      {"0", 1, 0},           {"42", 2, 42},
      {"-42", 3, -42},       {"+42", 3, 42},
      {"12abc", 2, 12},      {"007", 3, 7},
      {"2147483647", 10, 2147483647},
      {"-2147483648", 11, INT32_MIN},
      {"2147483648", 0, 0},  {"-2147483649", 0, 0},
      {"99999999999999999999999999", 0, 0},
      {"", 0, 0},            {"-", 0, 0},
      {"+-1", 0, 0},         {" 1", 0, 0},
      {"x1", 0, 0},          {"0x1F", 1, 0},
  };
  check(cases, convert_decimal);
}

// Up to 32 significant bits are taken as a bit pattern, so FFFFFFFF is -1, and leading zeros do
// not count. A prefix needs a hex digit after it: "0x" is the number 0, one character long,
// followed by an x.
TEST(ConvertHex, Forms) {
  static const Case cases[] = {
      {"1f", 2, 31},          {"1F", 2, 31},
      {"0x1F", 4, 31},        {"0X1f", 4, 31},
      {"-1", 2, -1},          {"-0x10", 5, -16},
      {"+a", 2, 10},          {"FFFFFFFF", 8, -1},
      {"80000000", 8, INT32_MIN},
      {"0x7FFFFFFF", 10, INT32_MAX},
      {"00000000FFFFFFFF", 16, -1},
      {"100000000", 0, 0},    {"-100000000", 0, 0},
      {"0x", 1, 0},           {"0xg", 1, 0},
      {"-0x", 2, 0},          {"12g4", 2, 0x12},
      {"", 0, 0},             {"x1", 0, 0},
      {"g", 0, 0},            {"-", 0, 0},
  };
  check(cases, convert_hex);
}

// With length 2, "0x12" is cut to "0x", so only the 0 is used; with length 1, "-5" is a bare sign
// and no number.
TEST(Convert, ReadsNoFurtherThanItsLength) {
  int32_t value = 0;
  EXPECT_EQ(convert_decimal("123456", 3, &value), 3u);
  EXPECT_EQ(value, 123);
  EXPECT_EQ(convert_hex("0x12", 2, &value), 1u);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(convert_hex("-5", 1, &value), 0u);
}

}  // namespace
