// ADD_ITEM lines, seen through the store calls that the real plug-in makes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "loaded_plugin.h"
#include "record_store.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

class AddItem : public ::testing::Test {
 protected:
  void SetUp() override {
    plugin_.open();
    plugin_.run("ADD_GROUP \"G1\",\"First\"");
  }

  // The item_set_value call of a saved line, or "unsaved".
  std::string value_call(const std::string &line) {
    std::vector<std::string> calls = plugin_.calls_of({line.c_str()});
    if (calls.empty() || calls.back() != "item_save(7)") return "unsaved";
    return calls[calls.size() - 2];
  }

  LoadedPlugin plugin_;
};

const std::vector<std::string> kBegun = {
    "item_lookup(7,1,5)", "item_set_group(7,1)", "item_set_number(7,5)"};

std::vector<std::string> begun_with_text(const std::string &text) {
  std::vector<std::string> calls = kBegun;
  calls.push_back("item_set_text(7," + text + ")");
  return calls;
}

// The calls of one line in a freshly loaded plug-in, so that every value
// slot starts at zero.
std::vector<std::string> fresh_calls(const std::string &line) {
  LoadedPlugin plugin;
  plugin.open();
  plugin.run("ADD_GROUP \"G1\",\"First\"");
  return plugin.calls_of({line.c_str()});
}

std::vector<std::string> saved(const std::string &text, const std::string &value) {
  std::vector<std::string> calls = begun_with_text(text);
  calls.push_back("item_set_value(7," + value + ")");
  calls.push_back("item_save(7)");
  return calls;
}

TEST(AddItemLine, Calls) {
  struct Case {
    const char *line;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"ADD_ITEM 5,\"Five\",5,42", saved("\"Five\"+76", "5,[42,0,0]")},
      {"ADD_ITEM 5,\"Five\",5,42\r\n", saved("\"Five\"+76", "5,[42,0,0]")},
      {"add_item\t5,\t\"Five\" ,5,42", saved("\"Five\"+76", "5,[42,0,0]")},
      // A blank before a comma ends a plain field, so the comma opens an
      // empty text; the type is then read from the quoted word.
      {"ADD_ITEM 5 ,\"Five\",5,42", begun_with_text("\"\"+80")},
      {"ADD_ITEM 5abc,\"Five\",2", saved("\"Five\"+76", "2,[0,0,0]")},
      {"ADD_ITEM +5,\"\",1", saved("\"\"+80", "1,[0,0,0]")},
      // Early stops.
      {"ADD_ITEM", {}},
      {"ADD_ITEM ,\"Five\",1", {}},
      {"ADD_ITEM x5,\"Five\",1", {}},
      {"ADD_ITEM -,\"Five\",1", {}},
      {"ADD_ITEM 5", kBegun},
      {"ADD_ITEM 5\r\n", kBegun},
      {"ADD_ITEM 5,", begun_with_text("\"\"+80")},
      {"ADD_ITEM 5,\"Five\"", begun_with_text("\"Five\"+76")},
      {"ADD_ITEM 5,\"Five\",", begun_with_text("\"Five\"+76")},
      {"ADD_ITEM 5,\"Five\",x", begun_with_text("\"Five\"+76")},
      {"ADD_ITEM 5,\"Five\",0,1", begun_with_text("\"Five\"+76")},
      {"ADD_ITEM 5,\"Five\",7,1", begun_with_text("\"Five\"+76")},
      {"ADD_ITEM 5,\"Five\",-3,1", begun_with_text("\"Five\"+76")},
      {"ADD_ITEM 5,\"Five\",00003,1F", saved("\"Five\"+76", "3,[31,0,0]")},
      // A type longer than its capacity is another number, not 3.
      {"ADD_ITEM 5,\"Five\",000003,1F", begun_with_text("\"Five\"+76")},
      // A text not followed by a comma swallows the type field; the type is
      // then read from the field after it.
      {"ADD_ITEM 5,\"Five\" 3,1F", saved("\"Five\"+76", "1,[0,0,0]")},
  };
  for (const Case &c : cases)
    EXPECT_THAT(fresh_calls(c.line), ElementsAreArray(c.calls)) << c.line;
}

TEST_F(AddItem, ExistingItemIsLeftAlone) {
  recording::set_result(RECORD_STORE_ITEM_LOOKUP, 0);
  EXPECT_THAT(plugin_.calls_of({"ADD_ITEM 5,\"Five\",5,42"}),
              ElementsAre("item_lookup(7,1,5)"));
}

TEST_F(AddItem, ItemNumbers) {
  struct Case {
    const char *number;
    const char *lookup;  // null: no call at all
  };
  const Case cases[] = {
      {"0", "item_lookup(7,1,0)"},
      {"-17", "item_lookup(7,1,-17)"},
      {"2147483647", "item_lookup(7,1,2147483647)"},
      {"-100000000", "item_lookup(7,1,-100000000)"},
      {"0000000042", "item_lookup(7,1,42)"},
      {"12abcdefghijk", "item_lookup(7,1,12)"},
      {"2147483648", nullptr},
      {"12345678901", nullptr},
      {"-2147483648", nullptr},
      {"123456789012345678901234567890123456789012345678901234567890", nullptr},
      {"0x10", "item_lookup(7,1,0)"},
  };
  // Digits left in the buffer by an earlier text must not extend a number
  // that fills its capacity.
  plugin_.run("ADD_ITEM 1,\"99999999999999999999\",1");
  recording::set_result(RECORD_STORE_ITEM_LOOKUP, 0);
  for (const Case &c : cases) {
    std::string line = std::string("ADD_ITEM ") + c.number + ",\"T\",1";
    std::vector<std::string> calls = plugin_.calls_of({line.c_str()});
    if (c.lookup == nullptr)
      EXPECT_THAT(calls, IsEmpty()) << c.number;
    else
      EXPECT_THAT(calls, ElementsAre(c.lookup)) << c.number;
  }
}

TEST(AddItemLine, ValuesByType) {
  struct Case {
    const char *fields;  // after the text
    const char *value;   // the item_set_value arguments, from zeroed slots
  };
  const Case cases[] = {
      {"1", "1,[0,0,0]"},
      {"2,99", "2,[0,0,0]"},
      {"3,1f", "3,[31,0,0]"},
      {"3,0x1F", "3,[31,0,0]"},
      {"3,0X1f", "3,[31,0,0]"},
      {"3,1fz", "3,[31,0,0]"},
      {"3,-1", "3,[-1,0,0]"},
      {"3,-0x10", "3,[-16,0,0]"},
      {"3,+A", "3,[10,0,0]"},
      {"3,0x", "3,[0,0,0]"},
      {"4,80000000", "4,[-2147483648,0,0]"},
      {"4,FFFFFFFF", "4,[-1,0,0]"},
      {"4,0xFFFFFFFF", "4,[-1,0,0]"},
      {"4,0x7fffffff,5", "4,[2147483647,0,0]"},
      {"5,-42", "5,[-42,0,0]"},
      {"5,2147483647", "5,[2147483647,0,0]"},
      {"5,7 8", "5,[7,0,0]"},
      {"6,1,2,3", "6,[1,2,3]"},
      {"6,1 2\t3,4", "6,[1,2,3]"},
      {"6,-1,+2,0003", "6,[-1,2,3]"},
  };
  for (const Case &c : cases) {
    std::vector<std::string> calls =
        fresh_calls(std::string("ADD_ITEM 5,\"T\",") + c.fields);
    ASSERT_GE(calls.size(), 2u) << c.fields;
    EXPECT_EQ(calls.back(), "item_save(7)") << c.fields;
    EXPECT_EQ(calls[calls.size() - 2], std::string("item_set_value(7,") + c.value + ")")
        << c.fields;
  }
}

TEST_F(AddItem, SlotsKeepWhatEarlierItemsLeft) {
  struct Step {
    const char *fields;
    const char *value;
  };
  // Each line runs after the ones above it.
  const Step steps[] = {
      {"6,1,2,3", "6,[1,2,3]"},
      {"1", "1,[1,2,3]"},
      {"5", "5,[1,2,3]"},
      {"5,", "5,[1,2,3]"},
      {"5,x", "5,[1,2,3]"},
      {"6,7,8", "6,[7,8,3]"},
      {"6,9,x,10", "6,[9,8,3]"},
      {"6", "6,[9,8,3]"},
      {"3", "3,[9,8,3]"},
      {"3,g", "3,[9,8,3]"},
      // Out of range: a failed conversion, never a wrapped value.
      {"3,100000000", "3,[9,8,3]"},
      {"3,0x1FFFFFFFF", "3,[9,8,3]"},
      {"5,2147483648", "5,[9,8,3]"},
      {"6,4,99999999999,6", "6,[4,8,3]"},
      {"2", "2,[4,8,3]"},
  };
  for (const Step &s : steps)
    EXPECT_EQ(value_call(std::string("ADD_ITEM 5,\"T\",") + s.fields),
              std::string("item_set_value(7,") + s.value + ")")
        << s.fields;
}

TEST_F(AddItem, ValueFillingItsCapacityIgnoresStaleBytes) {
  // The text leaves digits behind position 10 of the field buffer.
  EXPECT_EQ(value_call("ADD_ITEM 5,\"12345678901234567890\",5,2147483647"),
            "item_set_value(7,5,[2147483647,0,0])");
  EXPECT_EQ(value_call("ADD_ITEM 5,\"ABCDEFABCDEFABCDEF\",4,0xFFFFFFFF"),
            "item_set_value(7,4,[-1,0,0])");
  EXPECT_EQ(value_call("ADD_ITEM 5,\"12345678901234567890\",6,-100000000,1"),
            "item_set_value(7,6,[-100000000,1,0])");
}

}  // namespace
