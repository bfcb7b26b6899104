// How a line's store calls are judged: one case for each path the plug-in
// can take through a line, as the store reports it.
#include "apply/line_outcome.h"

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// An absent record is an ordinary answer to a lookup, not a failure: the "new group" and "new
// item" cases start with it and still expect group_added and item_added.
constexpr int32_t kAbsent = RECORD_STORE_ABSENT;
constexpr int32_t kFound = 0;
// An ordinal outside the contract, as a foreign store might report.
constexpr uint32_t kForeignOrdinal = 70;

// A call of the operation the contract names so.
StoreCall call(const std::string &name, int32_t result) {
  // Goes through the contract's own table, so a case can name its operations and stays right if
  // the ordinals are renumbered.
  for (int i = 0; i < RECORD_STORE_OPERATION_COUNT; i++)
    if (name == record_store_operation_name(record_store_ordinal_at(i)))
      return {record_store_ordinal_at(i), result};
  // For a misspelt name in kCases this is thrown while the table is being initialized, before
  // main, so the test program ends instead of judging a wrong ordinal.
  throw std::invalid_argument("no operation " + name);
}

// Adds the calls in the order given, which matters where two of them fail: the earlier one is the
// one to be reported.
CallSummary summary_of(const std::vector<StoreCall> &calls) {
  CallSummary summary;
  for (const StoreCall &call : calls) summary.add(call);
  return summary;
}

struct Case {
  const char *name;
  Keyword keyword;
  // With no calls to go by, this flag alone separates two item outcomes: false gives
  // item_no_current_group, true gives item_no_number.
  bool had_current_group;
  // The calls in the order the store would see them; empty when the line ended before it reached
  // the store.
  std::vector<StoreCall> calls;
  Outcome expected;
};

// The cases differ mainly in how far the calls got. A new group that stops after group_set_code is
// group_no_text; with group_set_text, group_save and group_current_id added it is group_added. The
// last case uses an ordinal 64 above item_save, which must not count as a save; it would if
// ordinals were reduced modulo 64 to index a 64-bit set.
const Case kCases[] = {
    {"comment", Keyword::other, true, {}, Outcome::ignored},
    {"group line ending after keyword",
     Keyword::add_group,
     false,
     {},
     Outcome::group_no_code},
    {"existing group",
     Keyword::add_group,
     false,
     {call("group_lookup", kFound), call("group_current_id", 0)},
     Outcome::group_made_current},
    {"new group without text",
     Keyword::add_group,
     false,
     {call("group_lookup", kAbsent), call("group_new", 0), call("group_set_code", 0)},
     Outcome::group_no_text},
    {"new group",
     Keyword::add_group,
     false,
     {call("group_lookup", kAbsent),
      call("group_new", 0),
      call("group_set_code", 0),
      call("group_set_text", 0),
      call("group_save", 0),
      call("group_current_id", 0)},
     Outcome::group_added},
    {"item before any group",
     Keyword::add_item,
     false,
     {},
     Outcome::item_no_current_group},
    {"item without a valid number",
     Keyword::add_item,
     true,
     {},
     Outcome::item_no_number},
    {"existing item",
     Keyword::add_item,
     true,
     {call("item_lookup", kFound)},
     Outcome::item_already_there},
    {"item without text",
     Keyword::add_item,
     true,
     {call("item_lookup", kAbsent), call("item_set_group", 0), call("item_set_number", 0)},
     Outcome::item_no_text},
    {"item without a valid type",
     Keyword::add_item,
     true,
     {call("item_lookup", kAbsent),
      call("item_set_group", 0),
      call("item_set_number", 0),
      call("item_set_text", 0)},
     Outcome::item_no_value_type},
    {"new item",
     Keyword::add_item,
     true,
     {call("item_lookup", kAbsent),
      call("item_set_group", 0),
      call("item_set_number", 0),
      call("item_set_text", 0),
      call("item_set_value", 0),
      call("item_save", 0)},
     Outcome::item_added},
    {"refused save",
     Keyword::add_item,
     true,
     {call("item_lookup", kAbsent),
      call("item_set_group", 0),
      call("item_set_number", 0),
      call("item_set_text", 0),
      call("item_set_value", 0),
      call("item_save", RECORD_STORE_EXISTS)},
     Outcome::store_failed},
    {"failed lookup",
     Keyword::add_group,
     false,
     {call("group_lookup", RECORD_STORE_FAILED)},
     Outcome::store_failed},
    {"failed current id",
     Keyword::add_group,
     false,
     {call("group_lookup", kFound), call("group_current_id", RECORD_STORE_NO_GROUP)},
     Outcome::store_failed},
    {"foreign call is still a call",
     Keyword::add_group,
     false,
     {{kForeignOrdinal, 0}},
     Outcome::group_made_current},
    {"foreign call that failed",
     Keyword::add_item,
     true,
     {{kForeignOrdinal, 1}},
     Outcome::store_failed},
    {"foreign call is no save",
     Keyword::add_item,
     true,
     {{64 + RECORD_STORE_ITEM_SAVE, 0}},
     Outcome::item_already_there},
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
// raw bytes of the struct.
void PrintTo(const Case &c, std::ostream *out) { *out << c.name; }

class JudgeLine : public testing::TestWithParam<Case> {};

TEST_P(JudgeLine, GivesTheOutcomeOfTheCalls) {
  const Case &c = GetParam();
  // Compares the outcome alone; which call failed, and with what result, is tested in
  // NamesTheFirstCallThatFailed.
  EXPECT_EQ(
      judge_line(c.keyword, c.had_current_group, summary_of(c.calls)).outcome,
      c.expected);
}

INSTANTIATE_TEST_SUITE_P(EachPath, JudgeLine, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case> &info) {
                           // GoogleTest accepts only letters, digits and underscores here, so
                           // "refused save" becomes "refused_save". Names must also stay unique
                           // after this, so two cases may not differ in punctuation alone.
                           std::string name = info.param.name;
                           for (char &c : name)
                             if (!isalnum(static_cast<unsigned char>(c)))
                               c = '_';
                           return name;
                         });

// Shares its name with the fixture without clashing, because the parameterized suite is registered
// as EachPath/JudgeLine.
TEST(JudgeLine, NamesTheFirstCallThatFailed) {
  // Two calls fail here. The result of item_set_number must not replace that of item_set_group,
  // and the absent lookup before them must not be taken for the first failure.
  LineOutcome outcome =
      judge_line(Keyword::add_item, true,
                 summary_of({call("item_lookup", kAbsent),
                             call("item_set_group", RECORD_STORE_NO_GROUP),
                             call("item_set_number", RECORD_STORE_OUT_OF_ORDER)}));
  EXPECT_EQ(describe(outcome),
            "store error: item_set_group returned -3 (RECORD_STORE_NO_GROUP)");
}

TEST(MakesGroupCurrent, OnlyASuccessfulCurrentIdCounts) {
  EXPECT_TRUE(makes_group_current(
      summary_of({call("group_lookup", 0), call("group_current_id", 0)})));
  // An earlier failure does not cancel a later success of the same operation.
  EXPECT_TRUE(makes_group_current(summary_of(
      {call("group_current_id", RECORD_STORE_NO_GROUP), call("group_current_id", 0)})));
  // Creating a group is not enough: until group_current_id succeeds, the group is not current.
  EXPECT_FALSE(makes_group_current(
      summary_of({call("group_lookup", kAbsent), call("group_new", 0)})));
  EXPECT_FALSE(makes_group_current(
      summary_of({call("group_current_id", RECORD_STORE_NO_GROUP)})));
}

TEST(IsIncomplete, WarnsOnlyAboutLinesThatDidNotGetWhatTheyAskedFor) {
  // Together the two lists hold the twelve outcomes that kCases expects. They are kept by hand, so
  // a new outcome has to be added to one of them. A store failure belongs to the quiet ones here,
  // as it is an outcome of its own.
  for (Outcome quiet : {Outcome::ignored, Outcome::group_added,
                        Outcome::group_made_current, Outcome::item_added,
                        Outcome::item_already_there, Outcome::store_failed})
    EXPECT_FALSE(is_incomplete(quiet)) << describe({quiet});
  for (Outcome warned :
       {Outcome::group_no_code, Outcome::group_no_text,
        Outcome::item_no_current_group, Outcome::item_no_number,
        Outcome::item_no_text, Outcome::item_no_value_type})
    EXPECT_TRUE(is_incomplete(warned)) << describe({warned});
}

}  // namespace
