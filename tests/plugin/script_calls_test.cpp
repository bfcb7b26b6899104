// Whole scripts and every store call each one makes, open to close.  Both
// the Linux and the Windows build run this one table, so a script makes the
// same calls, byte for byte, on both.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <utility>

#include "loaded_plugin.h"
#include "record_store.h"

using ::testing::ElementsAreArray;

namespace {

using Calls = std::vector<std::string>;

// One row of the table: how the store answers, the lines to run, and the full list of calls
// expected from opening to closing.
struct Script {
  const char *name;
  std::vector<std::pair<uint32_t, int32_t>> answers;  // set_result before opening
  uint32_t current_group;                             // what group_current_id writes
  std::vector<const char *> lines;
  Calls calls;
};

// Takes the left list by value and appends to that copy, so kOpen and the other shared lists stay
// unchanged when the expected calls are chained together.
Calls operator+(Calls a, const Calls &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The calls of a group that is added; code and text as the calls show them.
Calls group_added(const std::string &code, const std::string &text) {
  // The number after the plus sign is the padding up to the field's width, 8 for a code and 80 for
  // a text: "FRUIT" has 5 characters and shows as +3. The id is asked for only after the save.
  return {"group_lookup(7," + code + ")", "group_new(7)",
          "group_set_code(7," + code + ")", "group_set_text(7," + text + ")",
          "group_save(7)", "group_current_id(7)"};
}

// The calls of an item that is added to group 1.
Calls item_added(const std::string &number, const std::string &text,
                 const std::string &value) {
  // Group 1 is fixed here, so a script whose store names another group has to spell out its item
  // calls.
  return {"item_lookup(7,1," + number + ")", "item_set_group(7,1)",
          "item_set_number(7," + number + ")", "item_set_text(7," + text + ")",
          "item_set_value(7," + value + ")", "item_save(7)"};
}

// Defined ahead of kScripts, whose initializer reads both lists; objects in one source file are
// initialized in the order they are defined.
const Calls kOpen = {"store_open()"};
const Calls kClose = {"store_close(7)"};

// Value slots carry over from line to line within a script. In the catalogue, Grape leaves
// 10,20,30, Lemon gives one number and saves 7,20,30, and Lime then saves -1,20,30. Where both
// lookups answer 0, the group and the items exist already, so no new, set or save call follows.
// Among the lines cut short, type 9 is not accepted, which stops item 7 after its text. In the
// last script, the blank before the comma after 9 ends the number, so the comma opens an empty
// text and the item is never saved.
const Script kScripts[] = {
    {"catalogue",
     {},
     1,
     {"REM A small catalogue: items of every value type.",
      "ADD_GROUP \"FRUIT\",\"Fruit and vegetables\"",
      "ADD_ITEM 1,\"Apple\",1",
      "ADD_ITEM 2,\"Pear, conference\",2",
      "ADD_ITEM 3,\"Plum\",3,1F",
      "ADD_ITEM 4,\"Quince\",4,0xCAFE",
      "ADD_ITEM 5,\"Cherry\",5,-42",
      "ADD_ITEM 6,\"Grape\",6,10,20,30",
      "ADD_ITEM 7,\"Lemon\",6,7",
      "",
      "ADD_ITEM 8,\"Lime\",4,FFFFFFFF"},
     kOpen + group_added("\"FRUIT\"+3", "\"Fruit and vegetables\"+60") +
         item_added("1", "\"Apple\"+75", "1,[0,0,0]") +
         item_added("2", "\"Pear, conference\"+64", "2,[0,0,0]") +
         item_added("3", "\"Plum\"+76", "3,[31,0,0]") +
         item_added("4", "\"Quince\"+74", "4,[51966,0,0]") +
         item_added("5", "\"Cherry\"+74", "5,[-42,0,0]") +
         item_added("6", "\"Grape\"+75", "6,[10,20,30]") +
         item_added("7", "\"Lemon\"+75", "6,[7,20,30]") +
         item_added("8", "\"Lime\"+76", "4,[-1,20,30]") + kClose},

    {"everything stored already",
     {{RECORD_STORE_GROUP_LOOKUP, 0}, {RECORD_STORE_ITEM_LOOKUP, 0}},
     4,
     {"ADD_GROUP \"FRUIT\",\"Fruit again\"", "ADD_ITEM 1,\"Apple again\",1",
      "add_group \"TOOLS\",\"Tools\"", "Add_Item 2,\"Saw\",6,1,2,3"},
     kOpen + Calls{"group_lookup(7,\"FRUIT\"+3)", "group_current_id(7)",
                   "item_lookup(7,4,1)", "group_lookup(7,\"TOOLS\"+3)",
                   "group_current_id(7)", "item_lookup(7,4,2)"} +
         kClose},

    {"lines cut short",
     {},
     1,
     {"ADD_ITEM 1,\"No group yet\",1", "ADD_GROUP \"G0\"",
      "ADD_ITEM 2,\"Still no group\",1", "ADD_GROUP \"G1\",\"One\"",
      "ADD_ITEM 5", "ADD_ITEM 6,\"Six\"", "ADD_ITEM 7,\"Seven\",9,1",
      "ADD_ITEM 8,\"Eight\",2"},
     kOpen +
         Calls{"group_lookup(7,\"G0\"+6)", "group_new(7)",
               "group_set_code(7,\"G0\"+6)"} +
         group_added("\"G1\"+6", "\"One\"+77") +
         Calls{"item_lookup(7,1,5)", "item_set_group(7,1)", "item_set_number(7,5)",
               "item_lookup(7,1,6)", "item_set_group(7,1)", "item_set_number(7,6)",
               "item_set_text(7,\"Six\"+77)", "item_lookup(7,1,7)",
               "item_set_group(7,1)", "item_set_number(7,7)",
               "item_set_text(7,\"Seven\"+75)"} +
         item_added("8", "\"Eight\"+75", "2,[0,0,0]") + kClose},

    {"bytes, blanks and line ends",
     {},
     1,
     {"# a comment\r\n",
      "ADD_GROUP \"\xC3\xA9t\xC3\xA9\",\"Caf\xC3\xA9, \x01\x7F\xFF\"\r\n",
      "\tADD_ITEM\t9 ,\"Nine\",1\r\n",
      "ADD_ITEM 10,\"  Ten\",5, 10\r\n",
      "ADD_ITEM 11,\"Open text\r\n",
      "ADD_GROUP \"ABCDEFGHIJ\",\"" "0123456789012345678901234567890123456789"
      "0123456789012345678901234567890123456789" "overflow\"\n"},
     kOpen +
         group_added("\"\\xC3\\xA9t\\xC3\\xA9\"+3",
                     "\"Caf\\xC3\\xA9, \\x01\\x7F\\xFF\"+70") +
         Calls{"item_lookup(7,1,9)", "item_set_group(7,1)", "item_set_number(7,9)",
               "item_set_text(7,\"\"+80)"} +
         item_added("10", "\"Ten\"+77", "5,[10,0,0]") +
         Calls{"item_lookup(7,1,11)", "item_set_group(7,1)", "item_set_number(7,11)",
               "item_set_text(7,\"Open text\\x0D\\x0A\"+69)"} +
         group_added("\"ABCDEFGH\"",
                     "\"01234567890123456789012345678901234567890123456789"
                     "012345678901234567890123456789\"") +
         kClose},
};

TEST(Scripts, MakeExactlyTheirStoreCalls) {
  for (const Script &script : kScripts) {
    // Constructed inside the loop so that each script starts with zeroed slots and no current
    // group, whatever the script before it left behind. It comes before the answers are set
    // because its constructor resets the recording.
    LoadedPlugin plugin;
    for (const auto &[ordinal, result] : script.answers)
      recording::set_result(ordinal, result);
    recording::set_current_group(script.current_group);
    plugin.open();
    // Calls run() directly, since calls_of() would forget store_open and the calls of earlier
    // lines, and the comparison below covers the whole session in order.
    for (const char *line : script.lines) plugin.run(line);
    plugin.close();
    EXPECT_THAT(recording::calls(), ElementsAreArray(script.calls)) << script.name;
  }
}

}  // namespace
