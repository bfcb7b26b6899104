// ADD_GROUP lines, seen through the store calls that the real plug-in makes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "loaded_plugin.h"
#include "record_store.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

class AddGroup : public ::testing::Test {
 protected:
  void SetUp() override { plugin_.open(); }
  LoadedPlugin plugin_;
};

// The calls of a group that is added: code and text as the calls show them.
std::vector<std::string> added(const std::string &code,
                               const std::string &text) {
  return {"group_lookup(7," + code + ")", "group_new(7)",
          "group_set_code(7," + code + ")", "group_set_text(7," + text + ")",
          "group_save(7)", "group_current_id(7)"};
}

// The calls of a new group whose line ends before its text.
std::vector<std::string> unsaved(const std::string &code) {
  return {"group_lookup(7," + code + ")", "group_new(7)",
          "group_set_code(7," + code + ")"};
}

TEST_F(AddGroup, KeywordAloneMakesNoCall) {
  EXPECT_THAT(plugin_.calls_of({"ADD_GROUP"}), IsEmpty());
  EXPECT_THAT(plugin_.calls_of({"ADD_GROUP\r\n"}), IsEmpty());
}

TEST_F(AddGroup, FieldsAsTheStoreReceivesThem) {
  struct Case {
    const char *line;
    std::vector<std::string> calls;
  };
  const std::string text81(81, 'x');
  const std::string line81 = "ADD_GROUP \"G1\",\"" + text81 + "\"";
  const Case cases[] = {
      {"ADD_GROUP \"G1\",\"First group\"", added("\"G1\"+6", "\"First group\"+69")},
      {"ADD_GROUP \"ABCDEFGH\",\"T\"", added("\"ABCDEFGH\"", "\"T\"+79")},
      {"ADD_GROUP \"ABCDEFGHIJ\",\"T\"", added("\"ABCDEFGH\"", "\"T\"+79")},
      // Leading spaces go, but they count against the width.
      {"ADD_GROUP \"  ABCDEFGHIJ\",\"  T\"", added("\"ABCDEF\"+2", "\"T\"+79")},
      {line81.c_str(), added("\"G1\"+6", "\"" + std::string(80, 'x') + "\"")},
      // Commas, blanks and line ends inside quotes are text.
      {"ADD_GROUP \"A,B\",\"x, y\tz\r\"", added("\"A,B\"+5", "\"x, y\\x09z\\x0D\"+73")},
      {"ADD_GROUP \"\xC3\xA9\x01\x7F\xFF\",\"T\"",
       added("\"\\xC3\\xA9\\x01\\x7F\\xFF\"+3", "\"T\"+79")},
      // Blanks on either side of the comma.
      {"ADD_GROUP  \"G1\" \t, \"T\"  ", added("\"G1\"+6", "\"T\"+79")},
      // Whatever follows a closing quote up to the comma is dropped.
      {"ADD_GROUP \"G1\"junk,\"T\"junk", added("\"G1\"+6", "\"T\"+79")},
      // An unquoted code reads as spaces; the word is passed over.
      {"ADD_GROUP G1,\"T\"", added("\"\"+8", "\"T\"+79")},
      {"ADD_GROUP \"G1\",T", added("\"G1\"+6", "\"\"+80")},
      // An unclosed text runs to the end of the line, line end included.
      {"ADD_GROUP \"G1\",\"Open\r\n", added("\"G1\"+6", "\"Open\\x0D\\x0A\"+74")},
      // A quote followed only by blanks swallows the next field up to its
      // first delimiter, so the text is read from the middle.
      {"ADD_GROUP \"G1\" \"Big text\"", added("\"G1\"+6", "\"\"+80")},
      {"ADD_GROUP \"G1\" \"Big\",\"Text\"", added("\"G1\"+6", "\"Text\"+76")},
      // The keyword and one delimiter: a code of spaces, and no text.
      {"ADD_GROUP ", unsaved("\"\"+8")},
      {"ADD_GROUP,", unsaved("\"\"+8")},
      {"ADD_GROUP \"G1\"", unsaved("\"G1\"+6")},
      {"ADD_GROUP \"G1\"\r\n", unsaved("\"G1\"+6")},
      {"ADD_GROUP \"G1\" \"Text\"", unsaved("\"G1\"+6")},
  };
  for (const Case &c : cases)
    EXPECT_THAT(plugin_.calls_of({c.line}), ElementsAreArray(c.calls)) << c.line;
}

TEST_F(AddGroup, ShorterFieldsDoNotPickUpEarlierOnes) {
  plugin_.run("ADD_GROUP \"ABCDEFGHIJK\",\"A much longer text\"");
  EXPECT_THAT(plugin_.calls_of({"ADD_GROUP \"AB\",\"Short\""}),
              ElementsAreArray(added("\"AB\"+6", "\"Short\"+75")));
}

TEST_F(AddGroup, ExistingCodeBecomesCurrentWithoutChange) {
  recording::set_result(RECORD_STORE_GROUP_LOOKUP, 0);
  recording::set_current_group(4);
  EXPECT_THAT(plugin_.calls_of({"ADD_GROUP \"G1\",\"Other text\""}),
              ElementsAre("group_lookup(7,\"G1\"+6)", "group_current_id(7)"));
  EXPECT_THAT(plugin_.calls_of({"ADD_ITEM 1"}),
              ElementsAre("item_lookup(7,4,1)", "item_set_group(7,4)",
                          "item_set_number(7,1)"));
}

TEST_F(AddGroup, UnsavedGroupLeavesThePreviousOneCurrent) {
  recording::set_current_group(3);
  plugin_.run("ADD_GROUP \"G1\",\"First\"");
  recording::set_current_group(9);
  EXPECT_THAT(plugin_.calls_of({"ADD_GROUP \"G2\"", "ADD_ITEM 1"}),
              ElementsAre("group_lookup(7,\"G2\"+6)", "group_new(7)",
                          "group_set_code(7,\"G2\"+6)", "item_lookup(7,3,1)",
                          "item_set_group(7,3)", "item_set_number(7,1)"));
}

}  // namespace
