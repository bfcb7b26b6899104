// Opening, closing and keyword dispatch, seen through the store calls that
// the real plug-in makes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "loaded_plugin.h"
#include "record_store.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Complete through its text, so the plug-in saves the group and then asks the store for the
// current group's id, which item lines need before they make any call.
const char *const kGroupLine = "ADD_GROUP \"G1\",\"First\"";
const char *const kItemLine = "ADD_ITEM 5,\"Five\",1";

// Only a store result of 0 counts as opened: 1, -1 and 42 all make open() return 0, though
// store_open was called once in each case.
TEST(Open, ReportsWhetherTheStoreOpened) {
  for (int32_t store_result : {0, 1, -1, 42}) {
    LoadedPlugin plugin;
    // Set after the plug-in is constructed, because the LoadedPlugin constructor resets the
    // recording.
    recording::set_result(RECORD_STORE_STORE_OPEN, store_result);
    EXPECT_EQ(plugin.open(), store_result == 0 ? 1 : 0) << store_result;
    EXPECT_THAT(recording::calls(), ElementsAre("store_open()"));
  }
}

#ifndef _WIN32
// On Windows a store lacks an ordinal only in its export table; the tests of
// where the plug-in finds its store cover that there.
TEST(Open, StoreLackingAnOperationIsNotOpenedAndNeverCalled) {
  for (uint32_t ordinal : {RECORD_STORE_STORE_OPEN, RECORD_STORE_GROUP_SAVE, RECORD_STORE_ITEM_SET_NUMBER}) {
    LoadedPlugin plugin;
    recording::omit(ordinal);
    EXPECT_EQ(plugin.open(), 0) << ordinal;
    // Lines and close still return 1 after a failed open, so a host sees the failure only in what
    // open() returned.
    EXPECT_EQ(plugin.run(kGroupLine), 1);
    EXPECT_EQ(plugin.run(kItemLine), 1);
    EXPECT_EQ(plugin.close(), 1);
    EXPECT_THAT(recording::calls(), IsEmpty()) << ordinal;
  }
}
#endif

TEST(Open, LinesBeforeAnyOpenMakeNoCall) {
  LoadedPlugin plugin;
  EXPECT_EQ(plugin.run(kGroupLine), 1);
  EXPECT_THAT(recording::calls(), IsEmpty());
}

TEST(Close, ClosesTheStoreWithItsHandle) {
  LoadedPlugin plugin;
  plugin.open();
  EXPECT_EQ(plugin.close(), 1);
  EXPECT_THAT(recording::calls(), ElementsAre("store_open()", "store_close(7)"));
}

// The plug-in learns the current group after a group line and keeps it in module state, which
// closing does not clear.
TEST(Close, CurrentGroupOutlivesCloseAndReopen) {
  LoadedPlugin plugin;
  plugin.open();
  recording::set_current_group(3);
  plugin.run(kGroupLine);
  plugin.close();
  // If reopening asked the store again, the item below would go to group 9 instead of 3.
  recording::set_current_group(9);
  plugin.open();
  EXPECT_THAT(plugin.calls_of({kItemLine}),
              ElementsAre("item_lookup(7,3,5)", "item_set_group(7,3)",
                          "item_set_number(7,5)", "item_set_text(7,\"Five\"+76)",
                          "item_set_value(7,1,[0,0,0])", "item_save(7)"));
}

TEST(Dispatch, IgnoredLinesMakeNoCall) {
  LoadedPlugin plugin;
  plugin.open();
  // Makes a group current first; without one, a line wrongly taken for ADD_ITEM would make no call
  // either and the test would pass for the wrong reason.
  plugin.run(kGroupLine);
  const char *const ignored[] = {
      "",
      "   \t ",
      "\r\n",
      "REM ADD_GROUP \"G2\",\"Second\"",
      "ADD_GROUPS \"G2\",\"Second\"",
      "ADD_GROU \"G2\",\"Second\"",
      "ADD_ITEMS 5,\"Five\",1",
      "\"ADD_ITEM\" 5,\"Five\",1",
      // Twenty characters or more fill the keyword's capacity.
      "ADD_GROUPADD_GROUPAD \"G2\",\"Second\"",
      "ADD_ITEMXXXXXXXXXXXXXXXXXXXXXX 5,\"Five\",1",
  };
  for (const char *line : ignored) {
    // Drops the calls of opening and of the group line, so that the list holds only what this line
    // caused.
    recording::reset_calls();
    EXPECT_EQ(plugin.run(line), 1) << line;
    EXPECT_THAT(recording::calls(), IsEmpty()) << line;
  }
  EXPECT_EQ(plugin.run(nullptr), 1);
}

TEST(Dispatch, KeywordsMatchInAnyCaseAndAnyDelimiter) {
  const char *const group_lines[] = {
      "ADD_GROUP \"G1\",\"T\"", "add_group \"G1\",\"T\"",
      "Add_Group\t\"G1\",\"T\"", "  ADD_GROUP,\"G1\",\"T\"",
      "ADD_GROUP \"G1\",\"T\"\r\n",
  };
  for (const char *line : group_lines) {
    // A fresh load for each spelling; it is unloaded at the end of the pass, before the next
    // constructor checks that no plug-in is loaded.
    LoadedPlugin plugin;
    plugin.open();
    EXPECT_THAT(plugin.calls_of({line}),
                ElementsAre("group_lookup(7,\"G1\"+6)", "group_new(7)",
                            "group_set_code(7,\"G1\"+6)",
                            "group_set_text(7,\"T\"+79)", "group_save(7)",
                            "group_current_id(7)"))
        << line;
  }
  LoadedPlugin plugin;
  plugin.open();
  plugin.run(kGroupLine);
  EXPECT_THAT(plugin.calls_of({"add_item 5"}), ElementsAre("item_lookup(7,1,5)",
                          "item_set_group(7,1)", "item_set_number(7,5)"));
}

// The item line adds nothing to either list: at first no group was read, and then the group line
// stops after its code, before group_save and group_current_id.
TEST(Dispatch, ItemsWaitForACurrentGroup) {
  LoadedPlugin plugin;
  plugin.open();
  EXPECT_THAT(plugin.calls_of({kItemLine}), IsEmpty());
  // A group that is begun but never saved makes nothing current either.
  EXPECT_THAT(plugin.calls_of({"ADD_GROUP \"G1\"", kItemLine}),
              ElementsAre("group_lookup(7,\"G1\"+6)", "group_new(7)",
                          "group_set_code(7,\"G1\"+6)"));
}

TEST(Dispatch, FreshLoadStartsWithNoCurrentGroup) {
  {
    // The inner scope unloads this plug-in before the next one is constructed, which would
    // otherwise throw.
    LoadedPlugin plugin;
    plugin.open();
    plugin.run(kGroupLine);
  }
  LoadedPlugin plugin;
  plugin.open();
  EXPECT_THAT(plugin.calls_of({kItemLine}), IsEmpty());
}

}  // namespace
