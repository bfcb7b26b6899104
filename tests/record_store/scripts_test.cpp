// The real plug-in applying whole scripts to this store.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <filesystem>

#include "loaded_plugin.h"
#include "store_test_support.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::Pair;
using ::testing::SizeIs;

namespace store_test {
namespace {

// Each test hands script lines to the plug-in with apply() and judges the outcome in two ways: by
// reading the store back, mostly as the text lines summary() makes, and by the calls recorded in
// Applied, pairs of an operation's ordinal and its result. The plug-in finds its store through
// RECORD_STORE, so a test that needs another store sets that variable before it calls apply().
// Stored fields are padded with spaces, which trimmed() takes off for comparison and for writing
// fields back into script lines.
std::string trimmed(const std::string &field) {
  // A field of blanks alone gives npos, and npos + 1 wraps to 0, so the result is empty. "VEG
  // " has its last other character at 2 and keeps 3 characters.
  return field.substr(0, field.find_last_not_of(' ') + 1);
}

// What a store holds, one line per record: groups as CODE "text", items
// indented as number "text" type values.
std::vector<std::string> summary(const Contents &contents) {
  std::vector<std::string> lines;
  for (const StoredGroup &group : contents) {
    // Only trailing padding is dropped, so a stray leading space or a changed byte inside a field
    // still shows up in a comparison.
    lines.push_back(trimmed(group.code) + " \"" + trimmed(group.text) + "\"");
    for (const StoredItem &item : group.items)
      lines.push_back("  " + std::to_string(item.number) + " \"" +
                      trimmed(item.text) + "\" " + std::to_string(item.type) +
                      " " + std::to_string(item.values[0]) + "," +
                      std::to_string(item.values[1]) + "," +
                      std::to_string(item.values[2]));
  }
  return lines;
}

// The lines vary the case of the command, the way numbers are written and the line ending. The
// second FRUIT line finds the group already there: it makes FRUIT current again, so Lime goes
// there and not to VEG, and its new text is ignored.
const std::vector<std::string> kScript = {
    "ADD_GROUP \"FRUIT\",\"Fruit of all kinds\"",
    "ADD_ITEM 1,\"Apple\",1",
    "add_item 2,\"Pear\",3,1F",
    "ADD_ITEM 3,\"Plum\",4,0xFFFFFFFF",
    "Add_Item 4,\"Fig\",5,-42",
    "ADD_ITEM 5,\"Date\",6,1,-2,3",
    "ADD_ITEM 6,\"Kiwi\",6,7",
    "; a comment line",
    "ADD_GROUP \"VEG\",\"Vegetables\"",
    "ADD_ITEM 1,\"Leek\",2",
    "ADD_GROUP \"FRUIT\",\"Another text, not stored\"",
    "ADD_ITEM 7,\"Lime\",2\r\n",
};

// Groups come in the order they were first added and items by number within their group, so Lime
// stands under FRUIT though its line follows VEG. The value 1F is read as hexadecimal, 31, and
// 0xFFFFFFFF comes back as -1 because values are signed 32-bit numbers.
const std::vector<std::string> kScriptStored = {
    "FRUIT \"Fruit of all kinds\"",
    "  1 \"Apple\" 1 0,0,0",
    "  2 \"Pear\" 3 31,0,0",
    "  3 \"Plum\" 4 -1,0,0",
    "  4 \"Fig\" 5 -42,0,0",
    "  5 \"Date\" 6 1,-2,3",
    // The plug-in leaves the slots a line does not fill as the line before
    // left them.
    "  6 \"Kiwi\" 6 7,-2,3",
    "  7 \"Lime\" 2 0,0,0",
    "VEG \"Vegetables\"",
    "  1 \"Leek\" 2 0,0,0",
};

// The tracer's ordinal as the contract names it.
std::string operation_name(uint32_t ordinal) {
  // An ordinal without a name still gives a readable string, so a failed comparison shows which
  // call it was.
  const char *name = record_store_operation_name(ordinal);
  return name != nullptr ? name : "ordinal " + std::to_string(ordinal);
}

class Scripts : public StoreTest {};

TEST_F(Scripts, AScriptIsStoredAsItsLinesSay) {
  Applied applied = apply(kScript);
  EXPECT_EQ(applied.opened, 1);
  EXPECT_THAT(summary(read_store(path_)), ElementsAreArray(kScriptStored));
  expect_sound(path_);
}

TEST_F(Scripts, ApplyingAScriptAgainAddsNothing) {
  apply(kScript);
  const std::string before = store_state(path_);
  Applied again = apply(kScript);
  EXPECT_EQ(count_calls(again, RECORD_STORE_GROUP_SAVE, 0), 0u);
  EXPECT_EQ(count_calls(again, RECORD_STORE_ITEM_SAVE, 0), 0u);
  // The script has eight item lines, seven for FRUIT and one for VEG. Each must be looked up and
  // found (result 0), which is why nothing is saved.
  EXPECT_EQ(count_calls(again, RECORD_STORE_ITEM_LOOKUP, 0), 8u);
  EXPECT_EQ(store_state(path_), before);
  EXPECT_THAT(summary(read_store(path_)), ElementsAreArray(kScriptStored));
}

TEST_F(Scripts, AScriptGrownSinceAddsOnlyWhatIsNew) {
  // Numbers 1, 3 and 5 are left free, so the second script has to add before, between and after
  // the items already stored.
  apply({"ADD_GROUP \"G\",\"Group\"", "ADD_ITEM 2,\"Two\",1",
         "ADD_ITEM 4,\"Four\",1"});
  Applied grown = apply({"ADD_GROUP \"G\",\"Group\"", "ADD_ITEM 1,\"One\",1",
                         "ADD_ITEM 2,\"Two again\",1", "ADD_ITEM 3,\"Three\",1",
                         "ADD_ITEM 4,\"Four again\",1", "ADD_ITEM 5,\"Five\",1",
                         "ADD_GROUP \"H\",\"New\"", "ADD_ITEM 2,\"Two\",1"});
  // Items 1, 3 and 5 of G and item 2 of H are new. Number 2 is taken in G but free in H, as
  // numbers are told apart only within a group.
  EXPECT_EQ(count_calls(grown, RECORD_STORE_ITEM_SAVE, 0), 4u);
  // "Two again" and "Four again" are not stored: an item that exists keeps its first text.
  EXPECT_THAT(summary(read_store(path_)),
              ElementsAre("G \"Group\"", "  1 \"One\" 1 0,0,0",
                          "  2 \"Two\" 1 0,0,0", "  3 \"Three\" 1 0,0,0",
                          "  4 \"Four\" 1 0,0,0", "  5 \"Five\" 1 0,0,0",
                          "H \"New\"", "  2 \"Two\" 1 0,0,0"));
}

TEST_F(Scripts, LinesThatBreakOffStoreNothingOfThemselves) {
  struct Case {
    std::vector<std::string> lines;
    std::vector<std::string> stored;
  };
  const std::string kGroup = "ADD_GROUP \"G\",\"Group\"";
  // Each case pairs script lines with the whole summary expected afterwards, so a record stored by
  // mistake fails the case as surely as a missing one. In the second case no group is current yet
  // when the item comes, and it is dropped.
  const Case cases[] = {
      // A new group without text: the items after it go to the group that
      // was current before.
      {{kGroup, "ADD_GROUP \"NEW\"", "ADD_ITEM 1,\"One\",1"},
       {"G \"Group\"", "  1 \"One\" 1 0,0,0"}},
      {{"ADD_GROUP \"NEW\"", "ADD_ITEM 1,\"One\",1", kGroup}, {"G \"Group\""}},
      // Items without text, without type, or with a type out of range.
      {{kGroup, "ADD_ITEM 1", "ADD_ITEM 2,\"Two\"", "ADD_ITEM 3,\"Three\",7",
        "ADD_ITEM 4,\"Four\",0", "ADD_ITEM 5,\"Five\",x", "ADD_ITEM 6,\"Six\",5"},
       {"G \"Group\"", "  6 \"Six\" 5 0,0,0"}},
      // A broken-off item does not keep its number from being added later.
      {{kGroup, "ADD_ITEM 1,\"One\"", "ADD_ITEM 1,\"One\",1"},
       {"G \"Group\"", "  1 \"One\" 1 0,0,0"}},
      // A broken-off group does not keep its code from being added later.
      {{"ADD_GROUP \"G\"", kGroup, "ADD_GROUP \"G\""}, {"G \"Group\""}},
  };
  for (const Case &c : cases) {
    // A store of its own keeps the cases apart, since most of them use the same group code G. The
    // setting is declared after the directory and so is undone before the directory goes.
    TempDir dir;
    const std::string store_name = new_store(dir, "s.db");
    ScopedEnv setting("RECORD_STORE", store_name);
    EXPECT_EQ(apply(c.lines).opened, 1);
    EXPECT_THAT(summary(read_store(store_name)), ElementsAreArray(c.stored))
        << c.lines[0] << " ... " << c.lines.back();
  }
}

TEST_F(Scripts, TheTracerTellsWhatEachLineDid) {
  // Stores the group and item that the first two cases must find; without them every lookup would
  // miss.
  apply({"ADD_GROUP \"OLD\",\"Old\"", "ADD_ITEM 1,\"One\",1"});
  struct Case {
    const char *line;
    std::vector<std::pair<std::string, int32_t>> calls;
  };
  // A lookup gives 0 when the record exists and 1 when it does not, and only a miss is followed by
  // the calls that build and save a record. HALF ends after its code is set: the line has no text,
  // so group_save is never reached.
  const Case cases[] = {
      {"ADD_GROUP \"OLD\",\"Old\"", {{"group_lookup", 0}, {"group_current_id", 0}}},
      {"ADD_ITEM 1,\"One\",1", {{"item_lookup", 0}}},
      {"ADD_ITEM 2,\"Two\",1",
       {{"item_lookup", 1}, {"item_set_group", 0}, {"item_set_number", 0},
        {"item_set_text", 0}, {"item_set_value", 0}, {"item_save", 0}}},
      {"ADD_GROUP \"NEW\",\"New\"",
       {{"group_lookup", 1}, {"group_new", 0}, {"group_set_code", 0},
        {"group_set_text", 0}, {"group_save", 0}, {"group_current_id", 0}}},
      {"ADD_GROUP \"HALF\"", {{"group_lookup", 1}, {"group_new", 0}, {"group_set_code", 0}}},
  };
  for (const Case &c : cases) {
    // The OLD line comes first to make a group current for the item lines. All cases share one
    // store, so a record saved by one is there for those after it.
    Applied applied = apply({"ADD_GROUP \"OLD\",\"Old\"", c.line});
    // The loop below starts at the fourth call and stops before the last, so with fewer than four
    // calls its iterators would pass each other.
    ASSERT_GT(applied.calls.size(), 3u);
    // Between the first line's calls and store_close.
    std::vector<std::pair<std::string, int32_t>> of_line;
    // Three calls are skipped: the one that opens the store, then group_lookup and
    // group_current_id of the OLD line.
    for (auto call = applied.calls.begin() + 3; call != applied.calls.end() - 1; ++call)
      of_line.emplace_back(operation_name(call->first), call->second);
    EXPECT_EQ(of_line, c.calls) << c.line;
    EXPECT_THAT(applied.calls.back(), Pair(RECORD_STORE_STORE_CLOSE, 0));
  }
}

TEST_F(Scripts, EveryByteAQuotedFieldCanCarrySurvives) {
  std::string bytes;  // what may stand between quotes: all but 0 and '"'
  for (int byte = 1; byte < 256; byte++)
    if (byte != '"') bytes += static_cast<char>(byte);
  // The plug-in drops leading spaces, so no field starts with one.
  std::vector<std::string> codes, texts, lines;
  // The 254 bytes give 32 codes of up to 8 bytes. The space is the last byte of the fourth code,
  // where trimming it and padding it again give the same field.
  for (size_t at = 0; at < bytes.size(); at += RECORD_STORE_CODE_WIDTH)
    codes.push_back(code(bytes.substr(at, RECORD_STORE_CODE_WIDTH)));
  // The same bytes make four texts of up to 80 bytes, the last with 14.
  for (size_t at = 0; at < bytes.size(); at += RECORD_STORE_TEXT_WIDTH)
    texts.push_back(text(bytes.substr(at, RECORD_STORE_TEXT_WIDTH)));
  for (const std::string &c : codes) {
    ASSERT_NE(c[0], ' ');
    // Each group adds five lines, so lines.size() is 0, 5, 10, 15 and so on, and modulo 4 the
    // groups take texts 0, 1, 2, 3 in turn.
    lines.push_back("ADD_GROUP \"" + trimmed(c) + "\",\"" +
                    trimmed(texts[lines.size() % texts.size()]) + "\"");
    for (size_t i = 0; i < texts.size(); i++)
      lines.push_back("ADD_ITEM " + std::to_string(i) + ",\"" +
                      trimmed(texts[i]) + "\",1");
  }
  // The first pass saves 32 * 4 = 128 items. The second must save none, which shows that lookups
  // match the odd bytes too and not only that they are stored.
  for (int pass = 0; pass < 2; pass++) {
    Applied applied = apply(lines);
    EXPECT_EQ(count_calls(applied, RECORD_STORE_ITEM_SAVE, 0), pass == 0 ? codes.size() * texts.size() : 0u);
  }
  Contents contents = read_store(path_);
  ASSERT_EQ(contents.size(), codes.size());
  for (size_t g = 0; g < codes.size(); g++) {
    // Compared with the padded code, not the trimmed one, so the full width of the field is
    // checked.
    EXPECT_EQ(contents[g].code, codes[g]) << g;
    ASSERT_EQ(contents[g].items.size(), texts.size());
    for (size_t i = 0; i < texts.size(); i++)
      EXPECT_EQ(contents[g].items[i].text, texts[i]) << g << " " << i;
  }
}

TEST_F(Scripts, ThePlugInCannotOpenAStoreThatCannotBeMade) {
  ScopedEnv nowhere("RECORD_STORE", missing_store(dir_));
  Applied applied = apply(kScript);
  EXPECT_EQ(applied.opened, 0);
  // What the plug-in still calls is refused.
  for (const auto &[ordinal, result] : applied.calls) {
    // The open is left out because its failure has a result of its own, already checked through
    // applied.opened.
    if (ordinal != RECORD_STORE_STORE_OPEN) {
      EXPECT_EQ(result, RECORD_STORE_BAD_HANDLE) << ordinal;
    }
  }
  // A failed open must not create the missing directory on its way.
  EXPECT_FALSE(std::filesystem::exists(dir_.file("missing")));
}

// On Windows two programs do this (apply_script, in tests/record_store/windows).
#ifndef _WIN32
TEST_F(Scripts, TwoProcessesApplyingAtOnceStoreTheScriptOnce) {
  std::vector<std::string> lines = kScript;
  for (int g = 0; g < 20; g++) {
    lines.push_back("ADD_GROUP \"G" + std::to_string(g) + "\",\"Text\"");
    for (int n = 0; n < 200; n++)
      lines.push_back("ADD_ITEM " + std::to_string(n) + ",\"Item\",5," +
                      std::to_string(g * n));
  }
  pid_t children[2];
  for (pid_t &child : children) {
    // Output still buffered at the fork would be copied into the child and could be written twice.
    std::fflush(nullptr);
    child = fork();
    // The child leaves by _exit so that it neither returns into the rest of the test nor runs the
    // parent's cleanup.
    if (child == 0) _exit(apply(lines).opened == 1 ? 0 : 1);
  }
  for (pid_t child : children) {
    int status;
    waitpid(child, &status, 0);
    // WEXITSTATUS means something only after a normal exit, so WIFEXITED is asked first; a child
    // killed by a signal fails here.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  Contents contents = read_store(path_);
  // FRUIT and VEG plus the 20 groups G0 to G19. A group stored by both processes would raise the
  // count.
  ASSERT_THAT(contents, SizeIs(22));
  std::vector<std::string> stored = summary(contents);
  EXPECT_THAT(std::vector<std::string>(stored.begin(), stored.begin() + kScriptStored.size()),
              ElementsAreArray(kScriptStored));
  // The first two groups were compared line by line above; the rest must hold 200 items each, not
  // 400.
  for (size_t g = 2; g < contents.size(); g++)
    EXPECT_THAT(contents[g].items, SizeIs(200));
}
#endif

}  // namespace
}  // namespace store_test
