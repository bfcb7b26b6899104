// What the host finds when it reads a line again at full width: one case
// for each way a line's data can fail to reach the store as written, and
// lines that reach it whole and must get nothing.
#include "apply/line_check.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace {

// A line's fields as the host finds them; the line must outlive them.
line_fields fields_of(const char *line) {
  line_fields fields;
  scan_line(line, &fields);
  return fields;
}

LineFindings checked(LineCheck &check, const char *line, Outcome outcome,
                     bool want_existing) {
  line_fields fields = fields_of(line);
  return check.check(fields, outcome, want_existing);
}

// A script line together with what the store is said to have done with it. The outcome is an input
// to the check, not something worked out from the line.
struct Case {
  const char *line;
  Outcome outcome;
  // The immediate warnings, and the problems of the slots whose value only
  // the store knows.
  std::vector<std::string> warnings;
  std::vector<std::string> slot_problems;
};

// Lets GoogleTest print a failing parameter as its line.
std::ostream &operator<<(std::ostream &out, const Case &c) {
  return out << c.line;
}

const Case kCases[] = {
    {"ADD_ITEM 1,\"One\",5,7\n", Outcome::item_added, {}, {}},
    {"ADD_ITEM 1,\"One\",6,1,2,3\r\n", Outcome::item_added, {}, {}},
    {"ADD_ITEM 1,\"Hex\",3,0xFFFFFFFF", Outcome::item_added, {}, {}},
    {"ADD_ITEM 1,\"Open quote\r\n", Outcome::item_no_value_type, {}, {}},
    {"ADD_GROUP \"G\",\"Group\"", Outcome::group_added, {}, {}},
    {"ADD_GROUP \"G\" , \"Spaced\"", Outcome::group_added, {}, {}},
    {"ADD_ITEM 1,\"x\",5,-2147483647", Outcome::item_added, {},
     {"value \"-2147483647\" is longer than 10 characters"}},
    {"ADD_ITEM 1,\"x\",5,0x10", Outcome::item_added, {},
     {"value \"0x10\" is not a decimal number"}},
    {"ADD_ITEM 1,\"x\",5", Outcome::item_added, {}, {"value 1 is missing"}},
    {"ADD_ITEM 1,\"x\",5,", Outcome::item_added, {}, {"value 1 is missing"}},
    {"ADD_ITEM 1,\"x\",6,1", Outcome::item_added, {},
     {"value 2 is missing", "value 3 is missing"}},
    {"ADD_ITEM 1,\"x\",6,1,y,3", Outcome::item_added, {},
     {"value \"y\" is not a decimal number",
      "value \"3\" follows a value that was not read"}},
    {"ADD_ITEM 1,\"x\",4,G", Outcome::item_added, {},
     {"value \"G\" is not a hexadecimal number"}},
    {"ADD_ITEM 1,\"x\",1,5", Outcome::item_added,
     {"field \"5\" is not read: value type 1 takes no values"}, {}},
    {"ADD_ITEM 1,\"x\",3,1,,2", Outcome::item_added,
     {"field \"2\" is not read: value type 3 takes 1 value"}, {}},
    {"ADD_ITEM 1,x y,1", Outcome::item_added,
     {"text \"x\" is not in double quotes; the store was given an empty text"},
     {}},
    {"ADD_ITEM 1,\"a\"b,1", Outcome::item_added,
     {"text \"a\" is followed by \"b\" after its closing quote, which was "
      "dropped"},
     {}},
    {"ADD_ITEM 1x,\"x\",1", Outcome::item_added,
     {"item number \"1x\" is not a whole number of at most 10 characters; "
      "the store was given 1"},
     {}},
    {"ADD_ITEM 1,\"x\",1x", Outcome::item_added,
     {"value type \"1x\" is not a whole number; the store was given 1"}, {}},
    {"ADD_GROUP \"123456789\",\"x\"", Outcome::group_added,
     {"code \"123456789\" is longer than 8 bytes (9 bytes); the store was "
      "given \"12345678\""},
     {}},
    {"ADD_GROUP \"  1234567\",\"x\"", Outcome::group_made_current,
     {"code \"  1234567\" is longer than 8 bytes (9 bytes); the store was "
      "given \"123456\""},
     {}},
    // Only what reached the store is checked: a text never read is not.
    {"ADD_GROUP \"G\",unquoted", Outcome::group_made_current, {}, {}},
    {"ADD_ITEM 1,unquoted,1", Outcome::item_already_there, {}, {}},
};

std::vector<std::string> texts(const std::vector<Warning> &warnings) {
  std::vector<std::string> texts;
  for (const Warning &warning : warnings) texts.push_back(warning.text);
  return texts;
}

class Findings : public testing::TestWithParam<Case> {};

TEST_P(Findings, NameEachFieldNotKeptAsWritten) {
  const Case &c = GetParam();
  LineCheck check;
  LineFindings found = checked(check, c.line, c.outcome, false);
  EXPECT_EQ(texts(found.warnings), c.warnings);
  std::vector<std::string> problems;
  for (const ValueFinding &finding : found.values)
    problems.push_back(finding.problem);
  EXPECT_EQ(problems, c.slot_problems);
}

INSTANTIATE_TEST_SUITE_P(Lines, Findings, testing::ValuesIn(kCases));

TEST(LineCheck, GivesTheCodeThatWasMadeCurrentAndTheItemItNamed) {
  LineCheck check;
  const char *group = "ADD_GROUP \" AB\",\"x\"";
  LineFindings found = checked(check, group, Outcome::group_added, false);
  ASSERT_TRUE(found.code);
  EXPECT_EQ(std::string(found.code->data(), found.code->size()), "AB      ");

  const char *item = "ADD_ITEM 7,\"Seven\",6,1,2";
  found = checked(check, item, Outcome::item_already_there, true);
  ASSERT_TRUE(found.item);
  EXPECT_EQ(found.item->number, 7);
  EXPECT_EQ(found.item->text, "Seven" + std::string(75, ' '));
  EXPECT_EQ(found.item->type, 6);
  EXPECT_EQ(found.item->values[1], 2);
  EXPECT_FALSE(found.item->values[2]);
}

TEST(LineCheck, GivesTheTextOfAGroupThatWasThereOnlyWhenAsked) {
  LineCheck check;
  struct Case {
    const char *line;
    bool want_existing;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {R"(ADD_GROUP "AB","Other")", true, "Other" + std::string(75, ' ')},
      {R"(ADD_GROUP "AB","")", true, std::string(80, ' ')},
      {R"(ADD_GROUP "AB")", true, std::nullopt},
      {R"(ADD_GROUP "AB","Other")", false, std::nullopt},
  };
  for (const Case &c : cases) {
    LineFindings found = checked(check, c.line, Outcome::group_made_current,
                                     c.want_existing);
    EXPECT_EQ(found.group_text, c.text) << c.line;
    EXPECT_TRUE(found.code) << c.line;
    EXPECT_TRUE(found.warnings.empty()) << c.line;
  }
}

// What a check found, as one comparable text.
std::string described(const LineFindings &found) {
  std::string text;
  for (const Warning &warning : found.warnings) text += warning.text + "; ";
  for (const ValueFinding &value : found.values)
    text += std::to_string(value.slot) + ": " + value.problem + " " +
            std::to_string(value.would_hold.value_or(-1)) + " " +
            std::to_string(value.converted.value_or(-1)) + "; ";
  if (found.item) {
    text += "item " + std::to_string(found.item->number) + " type " +
            std::to_string(found.item->type.value_or(-1)) + " [" +
            found.item->text + "]";
    for (const std::optional<int32_t> &value : found.item->values)
      text += " " + std::to_string(value.value_or(-1));
  }
  return text;
}

// The one-pass reading of a plain line, and of the number of an item that
// was there, must find exactly what reading every field finds, including on
// lines one character away from plain, where a careless shortcut would miss
// a lost byte.
TEST(LineCheck, OnePassOverPlainLinesFindsWhatTheWholeReadingFinds) {
  const std::string text80(80, 't');
  const std::string bases[] = {
      "ADD_ITEM 1,\"One\",5,7\n",
      "ADD_ITEM -12,\"Six\",6,1,-2,2147483647\r\n",
      "ADD_ITEM 1234567890,\"Hex\",3,0xFFFFFFFF",
      "ADD_ITEM 3,\"Hex\",4,-0x1f\n",
      "ADD_ITEM 9,\"\",1\n",
      "ADD_ITEM 9,\"" + text80 + "\",2\n",
      "ADD_ITEM 2,\"a, b\",6,10,20,30",
  };
  const char *const inserted[] = {" ", "\t", ",", "\"", "\r", "\n", "0",
                                  "9", "x", "-", "+", "F", "g", "t",
                                  " 8", ",8", "\"8", "\r8"};
  std::vector<std::string> lines;
  for (const std::string &base : bases) {
    lines.push_back(base);
    for (std::size_t at = 9; at <= base.size(); at++) {
      for (const char *bytes : inserted)
        lines.push_back(base.substr(0, at) + bytes + base.substr(at));
      if (at < base.size())
        lines.push_back(base.substr(0, at) + base.substr(at + 1));
    }
  }
  LineCheck check;
  std::size_t plain = 0;
  for (const std::string &line : lines) {
    line_fields fields = fields_of(line.c_str());
    int32_t number, type;
    if (LineCheck::plainly_written(fields, &number, &type)) plain++;
    for (Outcome outcome : {Outcome::item_added, Outcome::item_already_there})
      for (bool want_existing : {false, true})
        EXPECT_EQ(described(check.check(fields, outcome, want_existing)),
                  described(check.check_whole(fields, outcome, want_existing)))
            << line;
  }
  // Both kinds were met: plain lines, and lines the one pass leaves to the
  // whole reading.
  EXPECT_GT(plain, std::size(bases));
  EXPECT_LT(plain, lines.size() / 2);
}

TEST(LineCheck, TellsAPlainLineOnlyWhenEveryFieldIsWholeAndAlone) {
  const std::string text80(80, 't');
  const std::pair<std::string, bool> cases[] = {
      {"1,\"One\",5,7\n", true},
      {"1,\"One\",6,1,2,3\r\n", true},
      {"1,\"" + text80 + "\",1", true},
      {"1,\"" + text80 + "t\",1", false},   // cut at 80 bytes
      {"1234567890,\"x\",1", true},
      {"12345678901,\"x\",1", false},       // number wider than its field
      {" 1,\"x\",1", false},                // a blank before a field
      {"1,\"x\" ,1", false},                // or after one
      {"1,\"x\",5", false},                 // value 1 missing
      {"1,\"x\",5,7,", false},              // a field after the values
      {"1,\"x\",1,5", false},               // a value type 1 does not take
      {"1,\"x\",5,0x10", false},            // hex where decimal is read
      {"1,\"x\",3,0x10", true},
      {"1,\"x\",7", false},                 // no such value type
      {"1,\"x", false},                      // quote not closed
      {"1,x,1", false},                       // text not quoted
      {"1,\"x\"y,1", false},                // bytes after the closing quote
  };
  for (const auto &[rest, expected] : cases) {
    int32_t number = 0, type = 0;
    std::string line = "ADD_ITEM " + rest;
    line_fields fields = fields_of(line.c_str());
    EXPECT_EQ(LineCheck::plainly_written(fields, &number, &type),
              expected)
        << rest;
  }
}

TEST(KeywordSuggestion, OnlyForWordsCloseToAKeyword) {
  const std::pair<const char *, const char *> cases[] = {
      {"ADD_ITME 1", "unknown keyword ADD_ITME (did you mean ADD_ITEM?)"},
      {"add_grup \"G\"", "unknown keyword add_grup (did you mean ADD_GROUP?)"},
      {"ADD_ITEMS 1", "unknown keyword ADD_ITEMS (did you mean ADD_ITEM?)"},
      {"REM ADD_ITEM", nullptr},
      {"# comment", nullptr},
      {"", nullptr},
      {"ADD", nullptr},
      {"DELETE_ITEM 1", nullptr},
  };
  for (const auto &[line, expected] : cases) {
    std::optional<std::string> suggestion = keyword_suggestion(fields_of(line));
    if (expected == nullptr)
      EXPECT_FALSE(suggestion) << line;
    else
      EXPECT_EQ(suggestion.value_or(""), expected) << line;
  }
}

}  // namespace
