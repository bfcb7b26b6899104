// The keyword reader that the plug-in dispatches on and the host reports
// on: ASCII letter case only, and the capacity of the keyword field.
#include <gtest/gtest.h>

#include <cstring>
#include <ios>
#include <ostream>
#include <string>
#include <vector>

#include "field_scanner.h"
#include "keyword_reader.h"
#include "line_fields.h"

namespace {

struct Case {
  std::string line;
  script_keyword expected;
};

const Case kCases[] = {
    {"ADD_GROUP \"A\",\"B\"\n", SCRIPT_KEYWORD_ADD_GROUP},
    {"add_group \"A\",\"B\"", SCRIPT_KEYWORD_ADD_GROUP},
    {"Add_Item 1,\"x\",1\r\n", SCRIPT_KEYWORD_ADD_ITEM},
    {" \t ADD_ITEM 1", SCRIPT_KEYWORD_ADD_ITEM},
    {"ADD_ITEM,1", SCRIPT_KEYWORD_ADD_ITEM},
    {"ADD_ITEM\r\n", SCRIPT_KEYWORD_ADD_ITEM},
    {"ADD_ITEM\tx", SCRIPT_KEYWORD_ADD_ITEM},
    {"ADD_ITEM", SCRIPT_KEYWORD_ADD_ITEM},
    {"ADD_GROUP", SCRIPT_KEYWORD_ADD_GROUP},
    {"ADD_GROUP,\"A\"", SCRIPT_KEYWORD_ADD_GROUP},
    {"ADD_GROUP\t\"A\"", SCRIPT_KEYWORD_ADD_GROUP},
    // A line end inside the field is dropped from it.
    {"ADD_\rITEM 1", SCRIPT_KEYWORD_ADD_ITEM},
    {"ADD_ITEM\r1", SCRIPT_KEYWORD_OTHER},
    {"ADD_ITEMADD_GROUP 1", SCRIPT_KEYWORD_OTHER},
    {"ADD_ITEM_ 1", SCRIPT_KEYWORD_OTHER},
    {"ADD_", SCRIPT_KEYWORD_OTHER},
    {"ADD_ITEMS 1", SCRIPT_KEYWORD_OTHER},
    {"ADD_GROU", SCRIPT_KEYWORD_OTHER},
    {"REM ADD_GROUP", SCRIPT_KEYWORD_OTHER},
    {"#ADD_GROUP", SCRIPT_KEYWORD_OTHER},
    {"", SCRIPT_KEYWORD_OTHER},
    {"\n", SCRIPT_KEYWORD_OTHER},
    // Fills the capacity, so it is left unterminated and matches nothing.
    {"ADD_GROUP_ADD_ITEM_X \"A\",\"B\"", SCRIPT_KEYWORD_OTHER},
    // Letters outside ASCII never fold: U+0131 is no I.
    {"ADD_\xC4\xB1TEM 1", SCRIPT_KEYWORD_OTHER},
};

// Names the case in test listings by its line, escaped.
void PrintTo(const Case &c, std::ostream *out) {
  for (char ch : c.line) {
    if (ch == '\r')
      *out << "\\r";
    else if (ch == '\n')
      *out << "\\n";
    else if (ch == '\t')
      *out << "\\t";
    else if (static_cast<unsigned char>(ch) >= 0x80)
      *out << "\\x" << std::hex << std::uppercase
           << static_cast<int>(static_cast<unsigned char>(ch)) << std::dec;
    else
      *out << ch;
  }
}

class ReadKeyword : public testing::TestWithParam<Case> {};

TEST_P(ReadKeyword, ReadsTheFirstField) {
  // Exactly the capacity, on the heap, so a read past it is caught.
  std::vector<char> field(SCRIPT_KEYWORD_CAPACITY);
  script_keyword keyword;
  const char *cursor = read_keyword(GetParam().line.c_str(), field.data(), &keyword);
  EXPECT_EQ(keyword, GetParam().expected);
  // The rest of the line is the commands' to read, as read_token leaves it.
  std::vector<char> again(SCRIPT_KEYWORD_CAPACITY);
  EXPECT_EQ(cursor, read_token(GetParam().line.c_str(), again.data(), again.size()));
  EXPECT_EQ(field, again);
}

// A whole line's reading names the same keyword, from the same word.
TEST_P(ReadKeyword, ScanLineNamesTheSameKeyword) {
  line_fields found;
  scan_line(GetParam().line.c_str(), &found);
  EXPECT_EQ(found.keyword, GetParam().expected);
  std::vector<char> word(SCRIPT_KEYWORD_CAPACITY, 'Z');
  copy_plain(&found.word, word.data(), word.size());
  std::vector<char> again(SCRIPT_KEYWORD_CAPACITY, 'Z');
  EXPECT_EQ(found.word.next,
            read_token(GetParam().line.c_str(), again.data(), again.size()));
  EXPECT_EQ(word, again);
}

INSTANTIATE_TEST_SUITE_P(Lines, ReadKeyword, testing::ValuesIn(kCases));

TEST(ReadKeyword, ANullLineHasNoKeyword) {
  char field[SCRIPT_KEYWORD_CAPACITY];
  script_keyword keyword = SCRIPT_KEYWORD_ADD_ITEM;
  EXPECT_EQ(read_keyword(nullptr, field, &keyword), SCAN_NO_FIELD);
  EXPECT_EQ(keyword, SCRIPT_KEYWORD_OTHER);
}

TEST(ScriptKeywordOf, MatchesAFieldAsReadTokenLeftIt) {
  const std::pair<const char *, script_keyword> cases[] = {
      {"ADD_GROUP", SCRIPT_KEYWORD_ADD_GROUP}, {"aDd_gRoUp", SCRIPT_KEYWORD_ADD_GROUP},
      {"ADD_ITEM", SCRIPT_KEYWORD_ADD_ITEM},   {"add_item", SCRIPT_KEYWORD_ADD_ITEM},
      {"ADD_ITEMS", SCRIPT_KEYWORD_OTHER},     {"ADD_ITE", SCRIPT_KEYWORD_OTHER},
      {"ADD-ITEM", SCRIPT_KEYWORD_OTHER},      {"", SCRIPT_KEYWORD_OTHER},
  };
  for (const auto &[text, expected] : cases) {
    std::vector<char> field(std::strlen(text) + 1);
    std::memcpy(field.data(), text, field.size());
    EXPECT_EQ(script_keyword_of(field.data()), expected) << text;
  }
}

TEST(ScriptKeywordOf, AFullFieldWithoutTerminatorMatchesNothing) {
  for (const char *keyword : {"ADD_GROUP", "ADD_ITEM"}) {
    std::vector<char> field(SCRIPT_KEYWORD_CAPACITY, 'X');
    std::memcpy(field.data(), keyword, std::strlen(keyword));
    EXPECT_EQ(script_keyword_of(field.data()), SCRIPT_KEYWORD_OTHER) << keyword;
  }
}

}  // namespace
