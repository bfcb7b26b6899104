// The host must read a line's keyword exactly as the plug-in does.
#include "script_keyword.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// Another test file has a Case with other members; the unnamed namespace keeps the two types apart
// when the tests are linked into one program.
struct Case {
  std::string line;
  Keyword expected;
};

// Letter case and leading blanks or tabs do not matter. The keyword ends at a blank, tab, comma,
// line end or the end of the text, so one letter more (ADD_ITEMS) or less (ADD_GROU) makes it
// another word.
const Case kCases[] = {
    {"ADD_GROUP \"A\",\"B\"\n", Keyword::add_group},
    {"add_group \"A\",\"B\"", Keyword::add_group},
    {"Add_Item 1,\"x\",1\r\n", Keyword::add_item},
    {" \t ADD_ITEM 1", Keyword::add_item},
    {"ADD_ITEM,1", Keyword::add_item},
    {"ADD_ITEM\r\n", Keyword::add_item},
    {"ADD_ITEM\tx", Keyword::add_item},
    {"ADD_ITEMS 1", Keyword::other},
    {"ADD_GROU", Keyword::other},
    {"REM ADD_GROUP", Keyword::other},
    {"#ADD_GROUP", Keyword::other},
    {"", Keyword::other},
    {"\n", Keyword::other},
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
    else
      *out << ch;
  }
}

class KeywordOf : public testing::TestWithParam<Case> {};

TEST_P(KeywordOf, ReadsTheFirstFieldAsThePlugInDoes) {
  EXPECT_EQ(keyword_of(GetParam().line.c_str()), GetParam().expected)
      << GetParam().line;
}

// No name generator is given, so the cases are numbered and PrintTo() shows which line each one
// is.
INSTANTIATE_TEST_SUITE_P(Lines, KeywordOf, testing::ValuesIn(kCases));

}  // namespace
