// The dump formats, fed records directly: contents that the plug-in could
// not have stored but another writer might, and the shapes of CSV and table
// output.  Applying and dumping real stores is in update_apply_tests.py.
#include "dump/dump_writer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Fills both fields with spaces before copying, so short values end up padded as in a stored
// record. The copy goes by size, which lets a NUL through, and nothing checks the length: code and
// text must fit their arrays.
record_store_group make_group(uint32_t id, const std::string &code,
                              const std::string &text) {
  record_store_group group;
  group.id = id;
  std::memset(group.code, ' ', sizeof group.code);
  std::memset(group.text, ' ', sizeof group.text);
  std::memcpy(group.code, code.data(), code.size());
  std::memcpy(group.text, text.data(), text.size());
  return group;
}

// Builds an item with a space-padded text. Values not given stay 0 from the initializer, and
// neither the text nor the number of values is checked against the arrays, so both must fit. The
// type is taken as it is, which lets a case use one outside 1 to 6.
record_store_item make_item(uint32_t group, int32_t number,
                            const std::string &text, int32_t type,
                            std::vector<int32_t> values = {}) {
  record_store_item item{};
  item.group = group;
  item.number = number;
  std::memset(item.text, ' ', sizeof item.text);
  std::memcpy(item.text, text.data(), text.size());
  item.type = type;
  for (size_t i = 0; i < values.size(); i++) item.values[i] = values[i];
  return item;
}

// One group with the items that follow it, in the order in which the writer is given them.
struct Contents {
  record_store_group group;
  std::vector<record_store_item> items;
};

// Runs the writer over the contents as the store would, pass by pass.
std::string written(DumpFormat format, const std::vector<Contents> &store,
                    CsvBytes csv_bytes = Options{}.csv_bytes) {
  std::ostringstream out;
  std::unique_ptr<DumpWriter> writer =
      make_dump_writer(format, csv_bytes, out);
  // The writer says how many passes it needs, and each one must present the same records in the
  // same order, every group ahead of its own items.
  for (int pass = 0; pass < writer->passes(); pass++) {
    writer->begin_pass(pass);
    for (const Contents &contents : store) {
      writer->group(contents.group);
      for (const record_store_item &item : contents.items) writer->item(item);
    }
  }
  // Must come after the last pass and before the output is read, since a format may still have its
  // ending to write: the JSON closes its brackets after the last group.
  writer->finish();
  return out.str();
}

struct Unscriptable {
  const char *name;
  Contents contents;
  // Part of the expected error text, enough to tell which field was refused.
  const char *message_part;
};

// Each entry is something that reading a script back would change or lose. A quote would end the
// field early, and leading spaces are stripped. A line end is refused anywhere in an item's text,
// because the value type must still follow on that line. Numbers are limited to 10 characters:
// -1000000000 and -2147483648 have 11. The NUL case gives its length explicitly, as the literal
// would otherwise stop at the NUL.
const Unscriptable kUnscriptable[] = {
    {"quote in code", {make_group(1, "A\"B", "t"), {}}, "its code"},
    {"line end in code", {make_group(1, "A\n", "t"), {}}, "its code"},
    {"leading space in text", {make_group(1, "A", " t"), {}}, "its text"},
    {"line end inside group text",
     {make_group(1, "A", "x\ny"), {}},
     "line end"},
    {"NUL in item text",
     {make_group(1, "A", "t"), {make_item(1, 1, std::string("a\0b", 3), 1)}},
     "item 1: its text"},
    {"line end in item text",
     {make_group(1, "A", "t"), {make_item(1, 2, "x\n", 1)}},
     "item 2: its text"},
    {"type outside 1 to 6",
     {make_group(1, "A", "t"), {make_item(1, 3, "x", 7)}},
     "item 3: its value type 7"},
    {"item number too wide",
     {make_group(1, "A", "t"), {make_item(1, -1000000000, "x", 1)}},
     "its number"},
    {"decimal value too wide",
     {make_group(1, "A", "t"),
      {make_item(1, 4, "x", 6, {1, -2147483647 - 1, 3})}},
     "item 4: its value -2147483648"},
};

// GoogleTest picks this up to print the parameter, so listings show the name instead of the raw
// record bytes.
void PrintTo(const Unscriptable &c, std::ostream *out) { *out << c.name; }

class ScriptWriterRefuses : public testing::TestWithParam<Unscriptable> {};

TEST_P(ScriptWriterRefuses, WhatNoScriptWouldRecreateAndWritesNothing) {
  std::ostringstream out;
  std::unique_ptr<DumpWriter> writer = make_script_writer(out);
  const Contents &contents = GetParam().contents;
  // Just the first pass is started: the refusal has to come there, before any output.
  writer->begin_pass(0);
  try {
    writer->group(contents.group);
    for (const record_store_item &item : contents.items) writer->item(item);
    // Reached only when nothing was thrown; it fails the test and returns, so the check on the
    // output is skipped.
    FAIL() << "no DumpError";
  } catch (const DumpError &e) {
    // The quote after A is left out of the search because some codes have further bytes there,
    // such as A"B.
    EXPECT_NE(std::string(e.what()).find("group \"A"), std::string::npos)
        << e.what();
    EXPECT_NE(std::string(e.what()).find(GetParam().message_part),
              std::string::npos)
        << e.what();
  }
  // In the item cases the group was accepted before the item was refused, and even so none of it
  // may have been written.
  EXPECT_EQ(out.str(), "");
}

INSTANTIATE_TEST_SUITE_P(Contents, ScriptWriterRefuses,
                         testing::ValuesIn(kUnscriptable),
                         [](const testing::TestParamInfo<Unscriptable> &info) {
                           // Test names may not contain spaces, so they become underscores. The
                           // names must stay distinct after that.
                           std::string name = info.param.name;
                           for (char &c : name)
                             if (c == ' ') c = '_';
                           return name;
                         });

// A line end that closes the text also serves as the script's own line end: a closing quote would
// land on the next line. The scanner keeps the line end in an unclosed field, so the text reads
// back whole. A lone carriage return does not end the line, so that text gets its quote and a
// newline.
TEST(ScriptWriter, LeavesTheQuoteOpenForAGroupTextEndingInALineEnd) {
  EXPECT_EQ(written(DumpFormat::script, {{make_group(1, "A", "crlf\r\n"), {}},
                                         {make_group(2, "B", "lf\n"), {}},
                                         {make_group(3, "C", "cr\r"), {}}}),
            "ADD_GROUP \"A\",\"crlf\r\n"
            "ADD_GROUP \"B\",\"lf\n"
            "ADD_GROUP \"C\",\"cr\r\"\n");
}

// The type decides how many values are written: none for 1 and 2, even with 9, 9, 9 stored, one
// for 3 to 5 and three for 6. Types 3 and 4 are written as eight hexadecimal digits, so -1 becomes
// 0xFFFFFFFF. The value -999999999 is the lowest that fits in 10 characters.
TEST(ScriptWriter, WritesEveryValueTypeAsTheScannerReadsIt) {
  EXPECT_EQ(
      written(DumpFormat::script,
              {{make_group(1, "G,1", "all, types"),
                {make_item(1, -5, "one", 1, {9, 9, 9}),
                 make_item(1, 2, "two", 2), make_item(1, 3, "three", 3, {-1}),
                 make_item(1, 4, "four", 4, {0x1F}),
                 make_item(1, 5, "five", 5, {-999999999}),
                 make_item(1, 6, "six", 6, {1, 2147483647, 3})}}}),
      "ADD_GROUP \"G,1\",\"all, types\"\n"
      "ADD_ITEM -5,\"one\",1\n"
      "ADD_ITEM 2,\"two\",2\n"
      "ADD_ITEM 3,\"three\",3,0xFFFFFFFF\n"
      "ADD_ITEM 4,\"four\",4,0x0000001F\n"
      "ADD_ITEM 5,\"five\",5,-999999999\n"
      "ADD_ITEM 6,\"six\",6,1,2147483647,3\n");
}

// A comma, quote or line end brings quotes, and inner quotes are doubled; a tab alone does not. A
// group without items still gets a row, with its six item columns empty, and values that the type
// does not use are left empty as well.
TEST(CsvWriter, QuotesOnlyFieldsThatNeedItAndKeepsEmptyGroups) {
  // Raw, so that the tab and line end stay as they are.
  EXPECT_EQ(
      written(DumpFormat::csv, {{make_group(1, "A", "plain"),
                                 {make_item(1, 1, "a,b", 6, {1, 2, 3}),
                                  make_item(1, 2, "tab\there", 4, {255})}},
                                {make_group(2, "B", "say \"hi\"\r\n"), {}}},
              CsvBytes::raw),
      "group_code,group_text,item_number,item_text,value_type,"
      "value_1,value_2,value_3\r\n"
      "A,plain,1,\"a,b\",6,1,2,3\r\n"
      "A,plain,2,tab\there,4,255,,\r\n"
      "B,\"say \"\"hi\"\"\r\n\",,,,,,\r\n");
}

TEST(CsvWriter, GivesEachColumnOneKindAndEscapesOrKeepsBytesAsAsked) {
  // The explicit length of 6 keeps the NUL and what follows it.
  const std::string nul_text("nul\0,\xFF", 6);
  const std::vector<Contents> store = {
      {make_group(1, "CAF\xC9", "a\\b \xC3\xA9"),
       {make_item(1, -1, nul_text, 3, {-1}),
        make_item(1, 2, "x", 6, {-1, INT32_MIN, INT32_MAX})}}};
  const std::string header =
      "group_code,group_text,item_number,item_text,value_type,"
      "value_1,value_2,value_3\r\n";
  // Bytes that are not valid UTF-8, and the NUL, become \x escapes, while the valid two-byte
  // letter stays. The backslash is doubled so that it cannot be taken for the start of an escape.
  // A stored -1 is 4294967295 under type 3 but -1 under type 6.
  EXPECT_EQ(written(DumpFormat::csv, store, CsvBytes::escape),
            header +
                "CAF\\xC9,a\\\\b \xC3\xA9,-1,\"nul\\x00,\\xFF\",3,4294967295,,\r\n"
                "CAF\\xC9,a\\\\b \xC3\xA9,2,x,6,-1,-2147483648,2147483647\r\n");
  // Raw mode leaves the bytes alone, yet the comma inside the text still calls for quotes.
  EXPECT_EQ(written(DumpFormat::csv, store, CsvBytes::raw),
            header + "CAF\xC9,a\\b \xC3\xA9,-1,\"" + nul_text +
                "\",3,4294967295,,\r\n"
                "CAF\xC9,a\\b \xC3\xA9,2,x,6,-1,-2147483648,2147483647\r\n");
}

// A byte that is not valid UTF-8 becomes U+FFFD in the string, which loses it, so a _hex member
// gives the exact bytes without the padding: CAF and C9 are 434146c9. Text that JSON can carry
// exactly, such as the escaped tab, gets no such member. A group without items has an empty array.
TEST(JsonWriter, GivesEveryTextAsAStringAndTheExactBytesBesideItWhereNeeded) {
  EXPECT_EQ(
      written(DumpFormat::json,
              {{make_group(1, "CAF\xC9", "Caf\xC3\xA9"),
                {make_item(1, 1, "\xFF\\", 4, {-1}),
                 make_item(1, -2, "tab\t", 6, {-1, INT32_MIN, INT32_MAX})}},
               {make_group(2, "E", ""), {}}}),
      "{\"groups\":[\n"
      "  {\"code\":\"CAF\xEF\xBF\xBD\",\"code_hex\":\"434146c9\","
      "\"text\":\"Caf\xC3\xA9\",\"items\":[\n"
      "    {\"number\":1,\"text\":\"\xEF\xBF\xBD\\\\\",\"text_hex\":\"ff5c\","
      "\"type\":4,\"values\":[4294967295]},\n"
      "    {\"number\":-2,\"text\":\"tab\\t\",\"type\":6,"
      "\"values\":[-1,-2147483648,2147483647]}\n"
      "  ]},\n"
      "  {\"code\":\"E\",\"text\":\"\",\"items\":[]}\n"
      "]}\n");
}

// Each column is as wide as its longest entry or heading, with two spaces between columns:
// LONGCODE makes the first 8 wide, so item numbers start after 10. The tab is written as \t,
// because a real one would shift what follows.
TEST(TableWriter, LinesUpColumnsOverTheWidestEntry) {
  EXPECT_EQ(written(DumpFormat::table,
                    {{make_group(1, "LONGCODE", "Group"),
                      {make_item(1, 123456, "Wide", 6, {1, 22, 333}),
                       make_item(1, 7, "Tab\t", 1)}}}),
            "GROUP       ITEM  TYPE  VALUES    TEXT\n"
            "LONGCODE                          Group\n"
            "          123456     6  1 22 333  Wide\n"
            "               7     1            Tab\\t\n");
}

}  // namespace
