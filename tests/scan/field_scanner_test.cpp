// The field scanner against its contract: fields, cursors, capacity and
// terminators, fixed-width padding.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "field_scanner.h"
#include "keyword_reader.h"

using ::testing::ElementsAreArray;

namespace {

using Reader = const char *(*)(const char *, char *, size_t);

// Every field of the line, read with one reader until it reports no field.
std::vector<std::string> fields(const char *line, Reader read) {
  // An empty field still adds an empty string, so the size of the result shows how many fields the
  // reader reported.
  std::vector<std::string> out;
  char buffer[100];
  const char *cursor = line;
  // The last field comes back with a null cursor, which must not stop the loop: that field is
  // still to be stored. Passing the null on gives SCAN_NO_FIELD on the next call, and that ends
  // it. The capacity of 99 is far above the fields used here, so each one gets the terminator that
  // push_back relies on.
  while ((cursor = read(cursor, buffer, sizeof buffer - 1)) != SCAN_NO_FIELD)
    out.push_back(buffer);
  return out;
}

TEST(ReadToken, Fields) {
  struct Case {
    const char *line;
    std::vector<std::string> fields;
  };
  // One run of blanks or one comma ends a token. In "A ,B" the blank ends A, so the comma then
  // ends an empty field, while leading blanks are passed over. Quotes mean nothing to this reader,
  // so a quoted comma still splits, and line-end bytes drop out even between digits: "1\r2\n3"
  // reads as 123.
  const Case cases[] = {
      {"A,,B", {"A", "", "B"}},
      {"A ,B", {"A", "", "B"}},
      {"A  B", {"A", "B"}},
      {"A\t\tB", {"A", "B"}},
      {"  A", {"A"}},
      {"A,", {"A", ""}},
      {"", {""}},
      {"   ", {""}},
      {"A\r\n", {"A"}},
      {"1\r2\n3", {"123"}},
      {"\"x, y\"", {"\"x", "y\""}},
      {"\xFF\x80;", {"\xFF\x80;"}},
  };
  for (const Case &c : cases)
    EXPECT_THAT(fields(c.line, read_token), ElementsAreArray(c.fields)) << c.line;
}

TEST(ReadQuoted, Fields) {
  struct Case {
    const char *line;
    std::vector<std::string> fields;
  };
  // What follows a closing quote is passed over as one token. In "a" "b c" that token is "b, which
  // ends at the blank, so the next read starts at c", finds no opening quote and gives an empty
  // field. In "a" "bc" the token reaches the end of the line and no second field follows. An
  // unclosed quote keeps the line end.
  const Case cases[] = {
      {"\"a, b\" , \"c\"", {"a, b", "c"}},
      {"\"abc\"junk,\"d\"", {"abc", "d"}},
      {"\"\",\"\"", {"", ""}},
      {"\"open\r\n", {"open\r\n"}},
      {"\"in\r\nside\"", {"in\r\nside"}},
      {"word,\"t\"", {"", "t"}},
      {"\"a\" \"b c\"", {"a", ""}},
      {"\"a\" \"bc\"", {"a"}},
      {"\t \"a\"\t,\"b\"", {"a", "b"}},
  };
  for (const Case &c : cases)
    EXPECT_THAT(fields(c.line, read_quoted), ElementsAreArray(c.fields)) << c.line;
}

TEST(Cursor, KindsStayDistinct) {
  const char line[] = "AB,CD";
  char buffer[8];
  for (Reader read : {read_token, read_quoted}) {
    // The cursor lands just after the comma, at index 3, even for read_quoted, which finds no
    // quoted text here.
    EXPECT_EQ(read(line, buffer, 8), line + 3);
    // Null means that this was the last field; SCAN_NO_FIELD means that there was none to read.
    EXPECT_EQ(read(line + 3, buffer, 8), nullptr);
    // The fill shows that reads without a field leave the buffer alone, terminator included.
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(read(nullptr, buffer, 8), SCAN_NO_FIELD);
    EXPECT_EQ(read(SCAN_NO_FIELD, buffer, 8), SCAN_NO_FIELD);
    EXPECT_EQ(std::string(buffer, 8), "########");
  }
  // Started on the line's end: an empty field, and no field after it.
  const char *end = line + std::strlen(line);
  buffer[0] = '#';
  EXPECT_EQ(read_token(end, buffer, 8), nullptr);
  EXPECT_EQ(buffer[0], '\0');
}

TEST(Capacity, TerminatorOnlyWhileRoomIsLeft) {
  struct Case {
    Reader read;
    const char *line;
    size_t capacity;
    const char *stored;  // all 10 bytes of the buffer afterwards
  };
  // A field of exactly 8 bytes fills the capacity and gets no terminator; longer ones are cut to
  // the same 8. Dropped line-end bytes take no room, and capacity 0 stores nothing at all.
  const Case cases[] = {
      {read_token, "ABC", 8, "ABC\0######"},
      {read_token, "ABCDEFGH", 8, "ABCDEFGH##"},
      {read_token, "ABCDEFGHIJ", 8, "ABCDEFGH##"},
      {read_token, "ABCDEFGH\r\n", 8, "ABCDEFGH##"},
      {read_token, "", 8, "\0#########"},
      {read_token, "A", 0, "##########"},
      {read_quoted, "\"ABCDEFGH\"", 8, "ABCDEFGH##"},
      {read_quoted, "\"ABCDEFGHIJ\",\"K\"", 8, "ABCDEFGH##"},
      {read_quoted, "\"AB\"", 8, "AB\0#######"},
      {read_quoted, "AB", 8, "\0#########"},
  };
  for (const Case &c : cases) {
    // Two bytes more than the largest capacity, so that a write past it shows up in the
    // comparison.
    char buffer[10];
    std::memset(buffer, '#', sizeof buffer);
    c.read(c.line, buffer, c.capacity);
    // The explicit length carries the comparison past embedded terminators.
    EXPECT_EQ(std::string(buffer, 10), std::string(c.stored, 10)) << c.line;
  }
}

TEST(Capacity, SkipModeWritesNothing) {
  const char line[] = "abc def,ghi";
  // The blank ends the field and is consumed, so the cursor is at d, index 4.
  EXPECT_EQ(read_token(line, nullptr, 0), line + 4);
  const char quoted[] = "\"x y\" z,w";
  // The quoted text takes 5 bytes, then the blank, z and the comma are passed over, which puts w
  // at index 8.
  EXPECT_EQ(read_quoted(quoted, nullptr, 0), quoted + 8);
}

TEST(ReadTokenCounted, CountsWhatWasPassedOver) {
  struct Case {
    const char *line;
    size_t taken;
  };
  // The count is of the field's own bytes, not of those stored: 13 digits count as 13 with a
  // buffer of 4. Line-end bytes are not counted.
  const Case cases[] = {
      {"12345", 5}, {"1234567890123", 13}, {"12\r\n", 2}, {"", 0}, {" ,", 0},
  };
  for (const Case &c : cases) {
    char buffer[4];
    size_t taken = 99;
    read_token_counted(c.line, buffer, sizeof buffer, &taken);
    EXPECT_EQ(taken, c.taken) << c.line;
  }
  size_t taken = 99;
  // Without a field the count must still be set, here from 99 to 0.
  EXPECT_EQ(read_token_counted(nullptr, nullptr, 0, &taken), SCAN_NO_FIELD);
  EXPECT_EQ(taken, 0u);
}

TEST(PadField, FixedWidth) {
  struct Case {
    const char *before;  // 10 bytes; the field is the first 8
    const char *after;
  };
  // Leading spaces go first and the rest moves left: "  ABCDEF" becomes "ABCDEF" and two spaces,
  // with G and H beyond the width untouched. A leading tab stays, as do inner spaces. From a
  // terminator on, the field is filled with spaces.
  const Case cases[] = {
      {"ABC\0######", "ABC     ##"},
      {"  ABCDEFGH", "ABCDEF  GH"},
      {"ABCDEFGHXY", "ABCDEFGHXY"},
      {"\tABC\0#####", "\tABC    ##"},
      {"        ##", "        ##"},
      {"\0#########", "        ##"},
      {" A B\0#####", "A B     ##"},
  };
  for (const Case &c : cases) {
    char text[10];
    std::memcpy(text, c.before, 10);
    pad_field(text, 8);
    EXPECT_EQ(std::string(text, 10), std::string(c.after, 10))
        << std::string(c.before, 10);
  }
}

TEST(ReadQuotedPadded, SameAsReadThenPad) {
  const char *const lines[] = {
      "\"ABC\",x",        "\"  ABCDEFGHIJ\"", "\"        \"",  "\"\"",
      "word,\"t\"",       "\"open\r\n",        "",              "\"A\" \"b c\"",
      "\t\" lead, comma\" ,next",
      "\"0123456789012345678901234567890123456789012345678901234567890123456789"
      "0123456789012\"",
  };
  for (const char *line : lines) {
    // Width 8 shows the order of the steps: "  ABCDEFGHIJ" is first cut to "  ABCDEF" and only
    // then shifted, giving ABCDEF. At 80 all ten letters survive.
    for (size_t width : {size_t{8}, size_t{80}}) {
      char expected[100], actual[100];
      std::memset(expected, '#', sizeof expected);
      std::memset(actual, '#', sizeof actual);
      const char *expected_next = read_quoted(line, expected, width);
      pad_field(expected, width);
      EXPECT_EQ(read_quoted_padded(line, actual, width), expected_next) << line;
      // The whole arrays are compared, so a stray write beyond the width fails too.
      EXPECT_EQ(std::string(actual, sizeof actual),
                std::string(expected, sizeof expected))
          << line << " width " << width;
    }
  }
  char untouched[4] = "##";
  EXPECT_EQ(read_quoted_padded(nullptr, untouched, 2), SCAN_NO_FIELD);
  EXPECT_EQ(read_quoted_padded(SCAN_NO_FIELD, untouched, 2), SCAN_NO_FIELD);
  EXPECT_STREQ(untouched, "##");
}

}  // namespace

TEST(KeywordName, NamesWhatTheReaderMatches) {
  for (enum script_keyword keyword :
       {SCRIPT_KEYWORD_ADD_GROUP, SCRIPT_KEYWORD_ADD_ITEM}) {
    const char *name = script_keyword_name(keyword);
    // Stops the test here on null, before the name is read as a field.
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(script_keyword_of(name), keyword) << name;
  }
  EXPECT_EQ(script_keyword_name(SCRIPT_KEYWORD_OTHER), nullptr);
}
