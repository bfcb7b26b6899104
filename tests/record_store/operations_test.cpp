// The store through its fourteen operations, bound by ordinal: what each
// answers and what ends up stored.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "store_test_support.h"
#include "store_test_system.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

namespace store_test {
namespace {

TEST(Export, HasTheFourteenOrdinalsAndNothingElse) {
  const std::set<uint32_t> ours = {1, 2, 4, 6, 8, 9, 13, 14, 15, 17, 25, 26, 37, 38};
  for (uint32_t ordinal = 0; ordinal < 64; ordinal++)
    EXPECT_EQ(store_operation(ordinal) != nullptr, ours.count(ordinal) == 1)
        << ordinal;
  EXPECT_EQ(store_operation(UINT32_MAX), nullptr);
}

class StoreOperations : public StoreTest {};

TEST_F(StoreOperations, AnOpenWritesAHandleAndCreatesTheStore) {
  uint32_t handle = 0;
  ASSERT_EQ(store().store_open(&handle), 0) << record_store_last_error();
  EXPECT_NE(handle, 0u);
  EXPECT_STREQ(record_store_last_error(), "");
  EXPECT_EQ(store().store_close(handle), 0);
  EXPECT_THAT(read_store(path_), IsEmpty());
  expect_sound(path_);
}

TEST_F(StoreOperations, WithoutASettingTheStoreIsRecordsDbHere) {
  SQLITE_FILE_ONLY();
  ScopedEnv unset("RECORD_STORE", "");
  std::string here = std::filesystem::current_path().string();
  std::filesystem::current_path(dir_.path());
  {
    Session session;
    session.add_group("G");
  }
  std::filesystem::current_path(here);
  EXPECT_THAT(read_store(dir_.file("records.db")), SizeIs(1));
}

TEST_F(StoreOperations, AGroupIsFoundByItsExactCodeAndBecomesCurrent) {
  Session session;
  uint32_t first = session.add_group("ALPHA", "First");
  uint32_t second = session.add_group("BETA", "Second");
  EXPECT_NE(first, 0u);
  EXPECT_NE(second, first);

  uint32_t current = 0;
  std::string alpha = code("ALPHA");
  EXPECT_EQ(store().group_lookup(session.handle(), alpha.data()), 0);
  EXPECT_EQ(store().group_current_id(session.handle(), &current), 0);
  EXPECT_EQ(current, first);

  // Absent codes, however close, leave the current group as it was.
  for (std::string near : {"alpha", " ALPHA", "ALPH", "ALPHA\t", "ALPHA\n"}) {
    std::string padded = code(near);
    EXPECT_NE(store().group_lookup(session.handle(), padded.data()), 0) << near;
    EXPECT_EQ(store().group_current_id(session.handle(), &current), 0);
    EXPECT_EQ(current, first) << near;
  }
}

TEST_F(StoreOperations, GroupIdsLastAcrossSessions) {
  uint32_t id;
  {
    Session session;
    session.add_group("A");
    id = session.add_group("B");
  }
  Session session;
  EXPECT_EQ(session.add_group("B"), id);
  EXPECT_TRUE(session.add_item(id, 1));
}

TEST_F(StoreOperations, AnItemIsToBeAddedOnlyWhenItsGroupLacksItsNumber) {
  Session session;
  uint32_t a = session.add_group("A"), b = session.add_group("B");
  EXPECT_TRUE(session.add_item(a, 7));
  EXPECT_FALSE(session.add_item(a, 7));
  EXPECT_TRUE(session.add_item(b, 7));
  EXPECT_TRUE(session.add_item(a, -7));
  session.close();

  Contents contents = read_store(path_);
  ASSERT_THAT(contents, SizeIs(2));
  EXPECT_THAT(contents[0].items, SizeIs(2));
  EXPECT_THAT(contents[1].items, SizeIs(1));
}

TEST_F(StoreOperations, OnlyTheValuesTheTypeGivesAMeaningAreKept) {
  struct Case {
    int32_t type;
    std::array<int32_t, 3> given, kept;
  };
  const Case cases[] = {
      {1, {7, 8, 9}, {0, 0, 0}},
      {2, {7, 8, 9}, {0, 0, 0}},
      {3, {7, 8, 9}, {7, 0, 0}},
      {4, {-1, 8, 9}, {-1, 0, 0}},
      {5, {INT32_MIN, 8, 9}, {INT32_MIN, 0, 0}},
      {6, {INT32_MAX, INT32_MIN, -5}, {INT32_MAX, INT32_MIN, -5}},
  };
  {
    Session session;
    uint32_t group = session.add_group("G");
    for (const Case &c : cases)
      session.add_item(group, c.type, "Item", c.type, c.given);
  }
  Contents contents = read_store(path_);
  ASSERT_THAT(contents, SizeIs(1));
  ASSERT_THAT(contents[0].items, SizeIs(std::size(cases)));
  for (size_t i = 0; i < std::size(cases); i++) {
    EXPECT_EQ(contents[0].items[i].type, cases[i].type);
    EXPECT_EQ(contents[0].items[i].values, cases[i].kept) << cases[i].type;
  }
}

TEST_F(StoreOperations, CodesAndTextsAreStoredAsTheExactBytesGiven) {
  std::string every;  // every byte value but zero
  for (int byte = 1; byte < 256; byte++) every += static_cast<char>(byte);
  Session session;
  std::vector<std::string> codes;
  for (size_t at = 0; at < every.size(); at += RECORD_STORE_CODE_WIDTH)
    codes.push_back(code(every.substr(at, RECORD_STORE_CODE_WIDTH)));
  std::string item_text = text(every.substr(0, 80));
  uint32_t first = 0;
  for (const std::string &c : codes) {
    // The caller's bytes are read exactly to the width, never beyond.
    std::string call = c + "BEYOND";
    ASSERT_NE(store().group_lookup(session.handle(), call.data()), 0);
    ASSERT_EQ(store().group_new(session.handle()), 0);
    ASSERT_EQ(store().group_set_code(session.handle(), call.data()), 0);
    std::string group_text = text(every.substr(80, 80)) + "BEYOND";
    ASSERT_EQ(store().group_set_text(session.handle(), group_text.data()), 0);
    ASSERT_EQ(store().group_save(session.handle()), 0);
    if (first == 0) {
      ASSERT_EQ(store().group_current_id(session.handle(), &first), 0);
    }
  }
  session.add_item(first, 1, every.substr(160, 80));
  session.close();

  Contents contents = read_store(path_);
  ASSERT_EQ(contents.size(), codes.size());
  for (size_t i = 0; i < codes.size(); i++) {
    EXPECT_EQ(contents[i].code, codes[i]) << i;
    EXPECT_EQ(contents[i].text, text(every.substr(80, 80)));
  }
  ASSERT_THAT(contents[0].items, SizeIs(1));
  EXPECT_EQ(contents[0].items[0].text, text(every.substr(160, 80)));

  // And each code finds its own group again.
  Session again;
  for (size_t i = 0; i < codes.size(); i++) {
    uint32_t current = 0;
    EXPECT_EQ(store().group_lookup(again.handle(), codes[i].data()), 0);
    EXPECT_EQ(store().group_current_id(again.handle(), &current), 0);
    EXPECT_EQ(current, contents[i].id);
  }
}

// One call of a sequence, and what it must answer.
struct Call {
  enum Kind {
    lookup_group, new_group, set_code, set_text, save_group,
    lookup_item, set_group, set_number, set_item_text, set_value, save_item
  } kind;
  int32_t expected;
};

int32_t make(uint32_t handle, Call::Kind kind, uint32_t group) {
  static const std::string c = code("NEW"), t = text("Text");
  static const int32_t values[3] = {1, 2, 3};
  const Operations &op = store();
  switch (kind) {
    case Call::lookup_group: return op.group_lookup(handle, c.data());
    case Call::new_group: return op.group_new(handle);
    case Call::set_code: return op.group_set_code(handle, c.data());
    case Call::set_text: return op.group_set_text(handle, t.data());
    case Call::save_group: return op.group_save(handle);
    case Call::lookup_item: return op.item_lookup(handle, group, 5);
    case Call::set_group: return op.item_set_group(handle, group);
    case Call::set_number: return op.item_set_number(handle, 5);
    case Call::set_item_text: return op.item_set_text(handle, t.data());
    case Call::set_value: return op.item_set_value(handle, 6, values);
    case Call::save_item: return op.item_save(handle);
  }
  return 0;
}

TEST_F(StoreOperations, ARecordBegunAndNotSavedIsForgottenWhenTheNextBegins) {
  using C = Call;
  constexpr int32_t kOrder = RECORD_STORE_OUT_OF_ORDER;
  struct Sequence {
    std::vector<Call> calls;
    size_t groups_saved;
  };
  const Sequence sequences[] = {
      // The plug-in's broken-off group: no text, then the next line.
      {{{C::lookup_group, 1}, {C::new_group, 0}, {C::set_code, 0},
        {C::lookup_group, 1}, {C::set_text, kOrder}, {C::save_group, kOrder}},
       0},
      {{{C::new_group, 0}, {C::set_code, 0}, {C::lookup_item, 1},
        {C::set_text, kOrder}, {C::save_group, kOrder}},
       0},
      {{{C::new_group, 0}, {C::set_code, 0}, {C::set_text, 0},
        {C::set_group, 0}, {C::save_group, kOrder}},
       0},
      {{{C::new_group, 0}, {C::set_code, 0}, {C::new_group, 0},
        {C::set_text, 0}, {C::save_group, kOrder}},
       0},
      // The plug-in's broken-off items: no text, or no value.
      {{{C::lookup_item, 1}, {C::set_group, 0}, {C::set_number, 0},
        {C::lookup_item, 1}, {C::set_item_text, kOrder},
        {C::set_value, kOrder}, {C::save_item, kOrder}},
       0},
      {{{C::lookup_item, 1}, {C::set_group, 0}, {C::set_number, 0},
        {C::set_item_text, 0}, {C::lookup_group, 1}, {C::set_value, kOrder},
        {C::save_item, kOrder}},
       0},
      {{{C::set_group, 0}, {C::set_number, 0}, {C::set_item_text, 0},
        {C::set_value, 0}, {C::new_group, 0}, {C::save_item, kOrder}},
       0},
      {{{C::set_group, 0}, {C::set_number, 0}, {C::set_item_text, 0},
        {C::set_group, 0}, {C::set_value, 0}, {C::save_item, kOrder}},
       0},
      // A save stores its record once; nothing is begun after it.
      {{{C::new_group, 0}, {C::set_code, 0}, {C::set_text, 0},
        {C::save_group, 0}, {C::save_group, kOrder}, {C::set_code, kOrder}},
       1},
  };
  for (const Sequence &sequence : sequences) {
    size_t index = &sequence - sequences;
    TempDir dir;
    const std::string store_name = new_store(dir, "s.db");
    ScopedEnv setting("RECORD_STORE", store_name);
    Contents before;
    {
      Session session;
      uint32_t group = session.add_group("OLD");
      before = contents_of(session.handle());
      for (size_t i = 0; i < sequence.calls.size(); i++)
        EXPECT_EQ(make(session.handle(), sequence.calls[i].kind, group),
                  sequence.calls[i].expected)
            << "call " << i << " of sequence " << index;
    }
    Contents after = read_store(store_name);
    ASSERT_EQ(after.size(), before.size() + sequence.groups_saved) << index;
    after.resize(before.size());
    EXPECT_EQ(after, before) << "sequence " << index;
  }
}

TEST_F(StoreOperations, ANumberSavedOnceIsRefusedWhenSavedAgainUnasked) {
  uint32_t old_group;
  {
    Session session;
    old_group = session.add_group("OLD");
  }
  Session session;
  uint32_t new_group = session.add_group("NEW");
  const std::string t = text("Again");
  const int32_t values[3] = {};
  for (uint32_t group : {old_group, new_group}) {
    for (int32_t number : {5, 3}) {
      ASSERT_TRUE(session.add_item(group, number));
      // The same again, without asking first, as a careless host might.
      EXPECT_EQ(store().item_set_group(session.handle(), group), 0);
      EXPECT_EQ(store().item_set_number(session.handle(), number), 0);
      EXPECT_EQ(store().item_set_text(session.handle(), t.data()), 0);
      EXPECT_EQ(store().item_set_value(session.handle(), 1, values), 0);
      EXPECT_EQ(store().item_save(session.handle()), RECORD_STORE_EXISTS)
          << group << " " << number;
    }
  }
  session.close();
  Contents contents = read_store(path_);
  ASSERT_THAT(contents, SizeIs(2));
  for (const StoredGroup &group : contents) {
    ASSERT_THAT(group.items, SizeIs(2));
    EXPECT_EQ(group.items[0].text, text("Item"));
  }
}

// Groups added to an empty store wait with the items for the table, and
// past some tens of thousands the store asks its tables instead.  Every
// group must be found, keep its id and code, and be refused a second time,
// on either side of that change.
TEST_F(StoreOperations, ManyGroupsAddedToAnEmptyStoreAreFoundAndStoredOnce) {
  // The SQLite store changes how it finds groups past 2^16 of them; a
  // server's round trips make a few thousand enough there.
  const int kGroups = on_server() ? 3000 : (1 << 16) + 50;
  auto code_of = [](int i) { return "G" + std::to_string(i); };
  Session session;
  std::vector<uint32_t> ids;
  auto save_again = [&](int i) {
    const std::string c = code(code_of(i)), t = text("Again");
    EXPECT_EQ(store().group_new(session.handle()), 0);
    EXPECT_EQ(store().group_set_code(session.handle(), c.data()), 0);
    EXPECT_EQ(store().group_set_text(session.handle(), t.data()), 0);
    EXPECT_EQ(store().group_save(session.handle()), RECORD_STORE_EXISTS) << i;
  };
  for (int i = 0; i < kGroups; i++) {
    ids.push_back(session.add_group(code_of(i)));
    ASSERT_NE(ids.back(), 0u) << i;
    if (i > 0) {
      ASSERT_GT(ids[i], ids[i - 1]) << i;
    }
    if (i % 1000 == 0) {
      ASSERT_TRUE(session.add_item(ids[i], i));
    }
    if (i == 10 || i == kGroups - 1) {
      save_again(0);
      save_again(i);
    }
  }
  for (int i : {0, 1, 1023, 1024, 2000, 40000, (1 << 16) - 1, 1 << 16,
                kGroups - 1}) {
    if (i >= kGroups) continue;
    const std::string c = code(code_of(i));
    uint32_t current = 0;
    EXPECT_EQ(store().group_lookup(session.handle(), c.data()), 0) << i;
    EXPECT_EQ(store().group_current_id(session.handle(), &current), 0);
    EXPECT_EQ(current, ids[i]) << i;
    EXPECT_EQ(store().item_lookup(session.handle(), ids[i], i),
              i % 1000 == 0 ? 0 : 1)
        << i;
  }
  ASSERT_EQ(session.close(), 0);

  Contents contents = read_store(path_);
  ASSERT_THAT(contents, SizeIs(kGroups));
  for (int i = 0; i < kGroups; i++) {
    ASSERT_EQ(contents[i].id, ids[i]) << i;
    ASSERT_EQ(contents[i].code, code(code_of(i))) << i;
    ASSERT_EQ(contents[i].text, text("Group")) << i;
    ASSERT_THAT(contents[i].items, SizeIs(i % 1000 == 0 ? 1 : 0)) << i;
  }
}

// A group's items go in while the next group is read: until they are in,
// lookups and saves of them must still find them there.
TEST_F(StoreOperations, ItemsOnTheirWayIntoTheTableAreFoundAndStoredOnce) {
  constexpr int32_t kItems = 9000;  // more than a batch goes in with
  Session session;
  uint32_t first = session.add_group("FIRST");
  for (int32_t number = 0; number < kItems; number++)
    ASSERT_TRUE(session.add_item(first, number));
  uint32_t second = session.add_group("SECOND");
  ASSERT_TRUE(session.add_item(second, 1));
  const std::string t = text("Again");
  const int32_t values[3] = {};
  for (int32_t number : {kItems - 1, 0}) {
    EXPECT_EQ(store().item_set_group(session.handle(), first), 0);
    EXPECT_EQ(store().item_set_number(session.handle(), number), 0);
    EXPECT_EQ(store().item_set_text(session.handle(), t.data()), 0);
    EXPECT_EQ(store().item_set_value(session.handle(), 1, values), 0);
    EXPECT_EQ(store().item_save(session.handle()), RECORD_STORE_EXISTS)
        << number;
  }
  for (int32_t number = 0; number < kItems; number++)
    ASSERT_EQ(store().item_lookup(session.handle(), first, number), 0) << number;
  EXPECT_EQ(store().item_lookup(session.handle(), first, kItems), 1);
  ASSERT_EQ(session.close(), 0);
  Contents contents = read_store(path_);
  ASSERT_THAT(contents, SizeIs(2));
  EXPECT_THAT(contents[0].items, SizeIs(kItems));
  EXPECT_EQ(contents[0].items[0].text, text("Item"));
  EXPECT_THAT(contents[1].items, SizeIs(1));
}

// A host may save a group without looking its code up first, while a batch
// of items is going in; the store must take it in turn, once.
TEST_F(StoreOperations, AGroupSavedUnaskedWhileItemsGoInIsStoredOnce) {
  constexpr int32_t kItems = 9000;  // more than a batch goes in with
  uint32_t stored;
  {
    Session session;
    stored = session.add_group("STORED");
  }
  Session session;
  uint32_t added = session.add_group("ADDED");
  for (int32_t number = 0; number < kItems; number++)
    ASSERT_TRUE(session.add_item(stored, number));
  ASSERT_TRUE(session.add_item(added, 1));  // the batch goes in meanwhile
  const std::string t = text("Unasked");
  const struct {
    const char *code;
    int32_t result;
  } saves[] = {{"NEW", 0}, {"NEW", RECORD_STORE_EXISTS},
               {"STORED", RECORD_STORE_EXISTS}};
  for (const auto &save : saves) {
    const std::string c = code(save.code);
    EXPECT_EQ(store().group_new(session.handle()), 0);
    EXPECT_EQ(store().group_set_code(session.handle(), c.data()), 0);
    EXPECT_EQ(store().group_set_text(session.handle(), t.data()), 0);
    EXPECT_EQ(store().group_save(session.handle()), save.result) << save.code;
  }
  ASSERT_EQ(session.close(), 0);
  Contents contents = read_store(path_);
  ASSERT_THAT(contents, SizeIs(3));
  EXPECT_THAT(contents[0].items, SizeIs(kItems));
  EXPECT_THAT(contents[1].items, SizeIs(1));
  EXPECT_EQ(contents[2].code, code("NEW"));
  EXPECT_EQ(contents[2].text, t);
  EXPECT_THAT(contents[2].items, IsEmpty());
}

TEST_F(StoreOperations, LookupsInAGroupOfThisSessionSeeItsOwnAdditions) {
  Session session;
  uint32_t group = session.add_group("G");
  // Out of order, so that a number below the highest added is asked for.
  for (int32_t number : {10, 5, 20, 15, INT32_MIN, INT32_MAX})
    EXPECT_TRUE(session.add_item(group, number)) << number;
  for (int32_t number : {10, 5, 20, 15, INT32_MIN, INT32_MAX})
    EXPECT_EQ(store().item_lookup(session.handle(), group, number), 0) << number;
  for (int32_t number : {11, 4, 0, INT32_MIN + 1, INT32_MAX - 1})
    EXPECT_EQ(store().item_lookup(session.handle(), group, number), 1) << number;
}

// Items of a group the session added reach the table before the session
// ends: saved without a lookup, or put in for a count.  Lookups in the
// group must find them there.
TEST_F(StoreOperations, LookupsInAGroupOfThisSessionSeeItsItemsInTheTable) {
  for (bool counted : {false, true}) {
    SCOPED_TRACE(counted ? "counted" : "saved without a lookup");
    Session session;
    uint32_t group = session.add_group(counted ? "COUNTED" : "UNASKED");
    ASSERT_TRUE(session.add_item(group, 10));
    if (counted) {
      ASSERT_TRUE(session.add_item(group, 5));
      int64_t groups = 0, items = 0;
      ASSERT_EQ(record_store_count(session.handle(), &groups, &items), 0);
    } else {
      const std::string t = text("Unasked");
      const int32_t values[3] = {};
      EXPECT_EQ(store().item_set_group(session.handle(), group), 0);
      EXPECT_EQ(store().item_set_number(session.handle(), 5), 0);
      EXPECT_EQ(store().item_set_text(session.handle(), t.data()), 0);
      EXPECT_EQ(store().item_set_value(session.handle(), 1, values), 0);
      ASSERT_EQ(store().item_save(session.handle()), 0);
    }
    EXPECT_EQ(store().item_lookup(session.handle(), group, 5), 0);
    EXPECT_EQ(store().item_lookup(session.handle(), group, 10), 0);
    EXPECT_EQ(store().item_lookup(session.handle(), group, 6), 1);
    EXPECT_FALSE(session.add_item(group, 5));
    ASSERT_EQ(session.close(), 0);
  }
}

// Lookups in a group stored before the session, in every kind of order, with
// additions between them: each answer must match what the group holds.
TEST_F(StoreOperations, LookupsInAStoredGroupAnswerInAnyOrder) {
  std::set<int32_t> held;
  uint32_t group;
  {
    Session session;
    group = session.add_group("G");
    session.add_group("OTHER");
    for (int32_t number = 1; number < 400; number += 3) {
      session.add_item(group, number);
      held.insert(number);
    }
    session.add_item(group, 100000);
    held.insert(100000);
  }
  std::vector<int32_t> probes;
  for (int32_t n = -5; n < 420; n++) probes.push_back(n);   // rising
  for (int32_t n = 420; n > -5; n -= 7) probes.push_back(n);  // falling
  for (int32_t n = 0; n < 420; n += 97) probes.push_back(n);  // far jumps
  // Far ahead and back to carry on, as around an item new to the group.
  for (int32_t n : {10, 300, 11, 12, 13, 14, 250, 15, 16, 40, 17, 200, 190})
    probes.push_back(n);
  probes.insert(probes.end(), {99999, 100000, 100001, 100000, 2, 2, 3});
  uint32_t other = 0;
  Session session;
  ASSERT_NE(other = session.add_group("OTHER"), 0u);
  for (size_t i = 0; i < probes.size(); i++) {
    int32_t n = probes[i];
    bool expected_absent = held.count(n) == 0;
    ASSERT_EQ(store().item_lookup(session.handle(), group, n) != 0,
              expected_absent)
        << "probe " << i << ": " << n;
    // Now and then add what was absent, here or in another group.
    if (expected_absent && i % 5 == 0) {
      ASSERT_TRUE(session.add_item(group, n));
      held.insert(n);
      ASSERT_EQ(store().item_lookup(session.handle(), group, n), 0) << n;
    }
    if (i % 11 == 0) session.add_item(other, n);
  }
}

// A script applied again with new items at random places: lookups rise
// through a dense stored group and now and then jump far ahead, for an item
// that is added there, then carry on just behind, where numbers that are
// there and numbers that are not must both be told apart.
TEST_F(StoreOperations, LookupsFarAheadInADenseGroupAnswerAndCarryOn) {
  std::set<int32_t> held;
  uint32_t group;
  {
    Session session;
    group = session.add_group("G");
    for (int32_t number = 0; number < 3000; number++)
      if (number % 4 != 1) {
        session.add_item(group, number);
        held.insert(number);
      }
  }
  Session session;
  auto probe = [&](int32_t n) {
    bool absent = held.count(n) == 0;
    ASSERT_EQ(store().item_lookup(session.handle(), group, n) != 0, absent) << n;
    if (absent && n % 100 == 1) {
      ASSERT_TRUE(session.add_item(group, n));
      held.insert(n);
    }
  };
  for (int32_t n = 0; n < 2000; n++) {
    probe(n);
    if (n % 50 == 49) probe(n + 700 + (n % 3));
    ASSERT_FALSE(HasFatalFailure());
  }
}

// Many items in scrambled order, in a group of this session and in one
// stored before it, with groups taking turns: more than the store holds back
// at once, so what it holds back and what is in the table are both asked
// for.  Every item is found once saved and stored once.
// A session on a store with few groups has them all at hand, one on a
// store with many asks for them: either way lookups, ids and additions must
// agree with what is stored.
TEST_F(StoreOperations, StoredGroupsAreFoundAndAddedToWhetherFewOrMany) {
  for (int stored : {3, on_server() ? 300 : 16385}) {
    SCOPED_TRACE(stored);
    const std::string name = new_store(dir_, "groups" + std::to_string(stored));
    ScopedEnv setting("RECORD_STORE", name);
    std::vector<uint32_t> ids;
    {
      Session session;
      for (int i = 0; i < stored; i++)
        ids.push_back(session.add_group("G" + std::to_string(i)));
    }
    Session session;
    for (int i : {0, stored / 2, stored - 1}) {
      const std::string c = code("G" + std::to_string(i));
      uint32_t current = 0;
      ASSERT_EQ(store().group_lookup(session.handle(), c.data()), 0) << i;
      ASSERT_EQ(store().group_current_id(session.handle(), &current), 0);
      EXPECT_EQ(current, ids[i]);
    }
    const std::string absent = code("G" + std::to_string(stored));
    EXPECT_NE(store().group_lookup(session.handle(), absent.data()), 0);

    uint32_t added = session.add_group("NEW");
    EXPECT_EQ(added, ids.back() + 1);
    EXPECT_EQ(session.add_group("NEW"), added);
    const std::string again = code("G1"), t = text("Again");
    EXPECT_EQ(store().group_new(session.handle()), 0);
    EXPECT_EQ(store().group_set_code(session.handle(), again.data()), 0);
    EXPECT_EQ(store().group_set_text(session.handle(), t.data()), 0);
    EXPECT_EQ(store().group_save(session.handle()), RECORD_STORE_EXISTS);

    EXPECT_TRUE(session.add_item(ids[stored / 2], 7));
    EXPECT_TRUE(session.add_item(added, 7));
    EXPECT_EQ(store().item_set_group(session.handle(), added + 1),
              RECORD_STORE_NO_GROUP);
    EXPECT_EQ(store().item_lookup(session.handle(), added + 1, 7),
              RECORD_STORE_NO_GROUP);
    ASSERT_EQ(session.close(), 0);

    Contents contents = read_store(name);
    ASSERT_THAT(contents, SizeIs(stored + 1));
    EXPECT_EQ(contents.back().code, code("NEW"));
    EXPECT_THAT(contents.back().items, SizeIs(1));
    EXPECT_THAT(contents[stored / 2].items, SizeIs(1));
    EXPECT_EQ(contents[1].text, text("Group"));
  }
}

// Someone with the sqlite3 shell may take a group out: its id is then free,
// and the groups after it are still there.
TEST_F(StoreOperations, AGroupTakenOutByHandIsNotThere) {
  SQLITE_FILE_ONLY();
  uint32_t ids[3];
  {
    Session session;
    for (int i = 0; i < 3; i++) ids[i] = session.add_group("G" + std::to_string(i));
  }
  sqlite3_shell(path_, "DELETE FROM record_group WHERE id = " +
                           std::to_string(ids[1]) + ";");
  Session session;
  const std::string taken = code("G1");
  EXPECT_NE(store().group_lookup(session.handle(), taken.data()), 0);
  EXPECT_EQ(store().item_set_group(session.handle(), ids[1]),
            RECORD_STORE_NO_GROUP);
  EXPECT_EQ(store().item_set_group(session.handle(), ids[2]), 0);
  EXPECT_EQ(session.add_group("NEW"), ids[2] + 1);
}

// A script applied again reads through the stored groups one after another;
// others go back, jump between groups, or far ahead in a large group, and
// add items as they go, enough now and then for a batch to go in meanwhile.
// Every answer must match what is there.
TEST_F(StoreOperations, LookupsAcrossStoredGroupsMatchWhatIsThere) {
  // More items than a session keeps at hand of one group.
  const int32_t kLarge = on_server() ? 3000 : 70000;
  std::vector<uint32_t> groups;
  std::map<uint32_t, std::set<int32_t>> held;
  {
    Session session;
    for (int g = 0; g < 5; g++)
      groups.push_back(session.add_group("G" + std::to_string(g)));
    for (int g = 0; g < 3; g++)
      for (int32_t n = 0; n < 100; n++)
        if ((n + g) % 3 != 0) {
          session.add_item(groups[g], n);
          held[groups[g]].insert(n);
        }
    for (int32_t n : {INT32_MIN, INT32_MIN + 1, INT32_MAX}) {
      session.add_item(groups[1], n);
      held[groups[1]].insert(n);
    }
    for (int32_t n = 0; n < kLarge; n++) {
      session.add_item(groups[3], 2 * n);
      held[groups[3]].insert(2 * n);
    }
    // The last group stays empty.
  }
  struct Probe {
    int group;
    int32_t number;
  };
  auto rising = [](int group, int32_t from, int32_t to, int32_t step) {
    std::vector<Probe> probes;
    for (int32_t n = from; n < to; n += step) probes.push_back({group, n});
    return probes;
  };
  struct Pattern {
    const char *name;
    std::vector<Probe> probes;
    int adds_every;  // add one of every so many absent items
  };
  std::vector<Pattern> patterns;
  {
    std::vector<Probe> again;
    for (int g = 0; g < 5; g++) {
      std::vector<Probe> run = rising(g, -2, g == 3 ? 2 * kLarge + 2 : 102, 1);
      again.insert(again.end(), run.begin(), run.end());
    }
    patterns.push_back({"applied again, adding", again, 3});
  }
  {
    // Back into the group before, once the next has begun; and back into a
    // group read further than a session keeps at hand.
    std::vector<Probe> back = rising(0, 0, 102, 1);
    for (int32_t n : {0, 1, 2})
      back.push_back({1, n});
    for (int32_t n : {50, 51, 99, 100, 101, 60})
      back.push_back({0, n});
    std::vector<Probe> large = rising(3, 0, 2 * kLarge + 2, 1);
    back.insert(back.end(), large.begin(), large.end());
    for (int32_t n : {2 * kLarge - 2, 2 * kLarge - 1, 2 * kLarge - 3,
                      2 * kLarge - 4, 2 * kLarge / 3, 2 * kLarge / 3 + 1})
      back.push_back({3, n});
    patterns.push_back({"back again", back, 7});
  }
  {
    // Items added behind the lookups, enough for batches to go in
    // meanwhile, and then looked up again.
    std::vector<Probe> behind = rising(3, 0, kLarge, 2);
    std::vector<Probe> odd = rising(3, 1, kLarge, 2);
    behind.insert(behind.end(), odd.begin(), odd.end());
    behind.insert(behind.end(), odd.begin(), odd.end());
    patterns.push_back({"adding behind", behind, 1});
  }
  {
    std::vector<Probe> back;
    for (int g = 4; g >= 0; g--)
      for (int32_t n = 101; n >= -1; n -= 2) back.push_back({g, n});
    patterns.push_back({"backwards", back, 5});
  }
  {
    std::vector<Probe> jumping;
    for (int32_t n = 0; n < 100; n++)
      for (int g : {2, 0, 1}) jumping.push_back({g, n});
    patterns.push_back({"between groups", jumping, 4});
  }
  {
    std::vector<Probe> far = rising(3, 0, 40, 1);
    for (int32_t n : {kLarge + 1, kLarge + 2, kLarge + 4, 41, 42, 2 * kLarge - 2,
                      2 * kLarge, 2 * kLarge + 1, 43, 0, 1})
      far.push_back({3, n});
    std::vector<Probe> tail = rising(3, kLarge, 2 * kLarge + 2, 3);
    far.insert(far.end(), tail.begin(), tail.end());
    for (int32_t n : {INT32_MAX, INT32_MIN, INT32_MIN + 1, INT32_MIN + 2,
                      -1, 0, INT32_MAX - 1, INT32_MAX})
      far.push_back({1, n});
    patterns.push_back({"far ahead and at the ends", far, 2});
  }
  for (const Pattern &pattern : patterns) {
    SCOPED_TRACE(pattern.name);
    Session session;
    int absent = 0;
    for (size_t i = 0; i < pattern.probes.size(); i++) {
      uint32_t group = groups[pattern.probes[i].group];
      int32_t n = pattern.probes[i].number;
      bool there = held[group].count(n) == 1;
      ASSERT_EQ(store().item_lookup(session.handle(), group, n) == 0, there)
          << "probe " << i << ": group " << group << ", number " << n;
      if (!there && ++absent % pattern.adds_every == 0) {
        ASSERT_TRUE(session.add_item(group, n));
        held[group].insert(n);
        ASSERT_EQ(store().item_lookup(session.handle(), group, n), 0) << n;
      }
    }
    ASSERT_EQ(session.close(), 0);
  }
  Contents contents = read_store(path_);
  ASSERT_THAT(contents, SizeIs(5));
  for (size_t g = 0; g < contents.size(); g++) {
    std::vector<int32_t> numbers;
    for (const StoredItem &item : contents[g].items)
      numbers.push_back(item.number);
    const std::set<int32_t> &wanted = held[groups[g]];
    EXPECT_EQ(numbers, std::vector<int32_t>(wanted.begin(), wanted.end()))
        << "group " << g;
  }
}

// A script applied again over a large group, adding items as it goes: each
// full batch goes into the table while the lookups go on, some answered from
// what was read before it, some from past where the reading had got to.
TEST_F(StoreOperations, LookupsGoOnRightWhileBatchesGoIn) {
  // More items than the store reads ahead of a lookup.
  const int32_t kStored = on_server() ? 3000 : 300000;
  uint32_t group;
  {
    Session session;
    group = session.add_group("LARGE");
    for (int32_t n = 0; n < kStored; n++) session.add_item(group, 2 * n);
  }
  std::set<int32_t> added;
  {
    Session session;
    for (int32_t n = 0; n < 2 * kStored + 2; n++) {
      bool there = (n % 2 == 0 && n < 2 * kStored) || added.count(n) == 1;
      ASSERT_EQ(store().item_lookup(session.handle(), group, n) == 0, there)
          << "number " << n;
      if (!there && n % 8 == 1) {
        ASSERT_TRUE(session.add_item(group, n));
        added.insert(n);
      }
      // Back over what was added, some of it in batches gone in.
      if (n % 50000 == 49999)
        for (int32_t back = n; back > n - 40000; back -= 997) {
          bool was = (back % 2 == 0) || added.count(back) == 1;
          ASSERT_EQ(store().item_lookup(session.handle(), group, back) == 0, was)
              << "number " << back << " after " << n;
        }
    }
    ASSERT_EQ(session.close(), 0);
  }
  Contents contents = read_store(path_);
  ASSERT_THAT(contents, SizeIs(1));
  ASSERT_EQ(contents[0].items.size(), static_cast<size_t>(kStored) + added.size());
  auto odd = added.begin();
  for (const StoredItem &item : contents[0].items)
    if (item.number % 2 != 0) {
      ASSERT_EQ(item.number, *odd);
      ++odd;
    }
}

TEST_F(StoreOperations, ManyItemsInAnyOrderAreFoundAndStoredOnce) {
  constexpr int32_t kItems = 20000;  // more than two batches' worth
  uint32_t stored_group;
  {
    Session session;
    stored_group = session.add_group("STORED");
    for (int32_t n = 0; n < kItems; n += 2) session.add_item(stored_group, n);
  }
  Session session;
  uint32_t added_group = session.add_group("ADDED");
  uint32_t small_group = session.add_group("SMALL");
  for (int32_t i = 0; i < kItems; i++) {
    int32_t n = static_cast<int32_t>((static_cast<int64_t>(i) * 7919) % kItems);
    for (uint32_t group : {added_group, stored_group}) {
      bool was_there = group == stored_group && n % 2 == 0;
      ASSERT_EQ(session.add_item(group, n), !was_there) << group << " " << n;
      ASSERT_EQ(store().item_lookup(session.handle(), group, n), 0) << n;
    }
    if (i % 1000 == 0) {
      ASSERT_TRUE(session.add_item(small_group, i));
    }
  }
  int64_t groups = 0, items = 0;
  ASSERT_EQ(record_store_count(session.handle(), &groups, &items), 0);
  EXPECT_EQ(groups, 3);
  EXPECT_EQ(items, 2 * kItems + kItems / 1000);
  ASSERT_EQ(session.close(), 0);
  Contents contents = read_store(path_);
  ASSERT_THAT(contents, SizeIs(3));
  for (const StoredGroup &group : contents) {
    size_t wanted = group.code == code("SMALL") ? kItems / 1000 : kItems;
    ASSERT_EQ(group.items.size(), wanted) << group.code;
    for (size_t i = 1; i < group.items.size(); i++)
      ASSERT_LT(group.items[i - 1].number, group.items[i].number);
  }
}

TEST_F(StoreOperations, CountsIncludeTheSessionsOwnAdditions) {
  {
    Session session;
    uint32_t group = session.add_group("A");
    session.add_item(group, 1);
  }
  Session session;
  int64_t groups = -1, items = -1;
  EXPECT_EQ(record_store_count(session.handle(), &groups, &items), 0);
  EXPECT_EQ(groups, 1);
  EXPECT_EQ(items, 1);
  uint32_t group = session.add_group("B");
  session.add_item(group, 1);
  session.add_item(group, 2);
  EXPECT_EQ(record_store_count(session.handle(), &groups, &items), 0);
  EXPECT_EQ(groups, 2);
  EXPECT_EQ(items, 3);
  EXPECT_EQ(record_store_count(session.handle(), nullptr, &items), 0);
}

// What a session added, without counting the store: its own additions only,
// none refused, none for a reader.
TEST_F(StoreOperations, ASessionSaysWhatItAdded) {
  {
    Session session;
    uint32_t group = session.add_group("A");
    session.add_item(group, 1);
  }
  Session session;
  int64_t groups = -1, items = -1;
  EXPECT_EQ(record_store_count_added(session.handle(), &groups, &items), 0);
  EXPECT_EQ(groups, 0);
  EXPECT_EQ(items, 0);
  uint32_t a = session.add_group("A");  // there already
  uint32_t b = session.add_group("B");
  EXPECT_FALSE(session.add_item(a, 1));
  EXPECT_TRUE(session.add_item(a, 2));
  EXPECT_TRUE(session.add_item(b, 1));
  EXPECT_EQ(record_store_count_added(session.handle(), &groups, &items), 0);
  EXPECT_EQ(groups, 1);
  EXPECT_EQ(items, 2);
  EXPECT_EQ(record_store_count_added(session.handle(), nullptr, nullptr), 0);
  ASSERT_EQ(session.close(), 0);

  uint32_t reader = 0;
  ASSERT_EQ(record_store_open_reader(path_.c_str(), &reader), 0);
  EXPECT_EQ(record_store_count_added(reader, &groups, &items), 0);
  EXPECT_EQ(groups + items, 0);
  store().store_close(reader);
  EXPECT_EQ(record_store_count_added(reader, &groups, &items),
            RECORD_STORE_BAD_HANDLE);
}

TEST_F(StoreOperations, AWalkShowsGroupsInOrderOfAddingAndItemsInOrderOfNumber) {
  {
    Session session;
    uint32_t z = session.add_group("Z");
    uint32_t a = session.add_group("A");
    for (int32_t n : {3, 1, 2}) session.add_item(z, n);
    session.add_item(a, 9);
  }
  {
    // Enough items for several batches, added to a group of an earlier
    // session.
    Session session;
    uint32_t z = session.add_group("Z");
    for (int32_t n = 20000; n > 10; n--) session.add_item(z, n);
    session.add_group("M");
  }
  Contents contents = read_store(path_);
  ASSERT_THAT(contents, SizeIs(3));
  EXPECT_EQ(contents[0].code, code("Z"));
  EXPECT_EQ(contents[1].code, code("A"));
  EXPECT_EQ(contents[2].code, code("M"));
  ASSERT_THAT(contents[0].items, SizeIs(19993));
  for (size_t i = 0; i < contents[0].items.size(); i++)
    ASSERT_EQ(contents[0].items[i].number, i < 3 ? int32_t(i + 1) : int32_t(i + 8));
  EXPECT_THAT(contents[1].items, SizeIs(1));
  EXPECT_THAT(contents[2].items, IsEmpty());
}

TEST_F(StoreOperations, AVisitorThatReturnsNonZeroStopsTheWalkWithItsValue) {
  {
    Session session;
    uint32_t group = session.add_group("A");
    session.add_group("B");
    session.add_item(group, 1);
    session.add_item(group, 2);
  }
  uint32_t reader = 0;
  ASSERT_EQ(record_store_open_reader(path_.c_str(), &reader), 0);
  int seen = 0;
  auto stop_at_second = [](void *context, const record_store_item *) {
    return ++*static_cast<int *>(context) == 2 ? 42 : 0;
  };
  EXPECT_EQ(record_store_visit(reader, nullptr, stop_at_second, &seen), 42);
  EXPECT_EQ(seen, 2);
  EXPECT_EQ(record_store_visit(reader, nullptr, nullptr, nullptr), 0);
  store().store_close(reader);
}

// Chosen items of a group, in a session that has added some of them and on
// a reader: only those asked for and there, in order; numbers that do not
// rise are refused.  More numbers than one read takes, with gaps between
// the items, so that reads resume and skip ahead.
TEST_F(StoreOperations, VisitingChosenItemsGivesThoseThereInOrder) {
  uint32_t group = 0, other = 0;
  {
    Session session;
    group = session.add_group("G");
    other = session.add_group("OTHER");
    for (int32_t n = 0; n < 3000; n += 3) session.add_item(group, n);
    session.add_item(other, 1);
  }
  auto numbers_seen = [](uint32_t handle, uint32_t in,
                         const std::vector<int32_t> &numbers,
                         std::vector<int32_t> &seen) {
    seen.clear();
    return record_store_visit_items(
        handle, in, numbers.data(), static_cast<uint32_t>(numbers.size()),
        [](void *context, const record_store_item *item) {
          static_cast<std::vector<int32_t> *>(context)->push_back(item->number);
          return 0;
        },
        &seen);
  };
  std::set<int32_t> held;
  for (int32_t n = 0; n < 3000; n += 3) held.insert(n);
  held.insert(1);  // by the session below
  std::vector<int32_t> every_other;
  for (int32_t n = -10; n < 3100; n += 2) every_other.push_back(n);
  struct Case {
    const char *what;
    std::vector<int32_t> numbers;
  };
  const Case cases[] = {
      {"none", {}},
      {"one there", {9}},
      {"one absent", {10}},
      {"the ends of int32", {INT32_MIN, INT32_MAX}},
      {"far apart", {0, 1, 1500, 2997, 5000}},
      {"many, some there", every_other},
  };

  Session session;
  ASSERT_EQ(session.add_group("G"), group);
  // Added in this session and not yet stored: found as well.
  ASSERT_TRUE(session.add_item(group, 1));
  std::vector<int32_t> seen;
  ASSERT_EQ(numbers_seen(session.handle(), group, {0, 1, 2}, seen), 0);
  EXPECT_EQ(seen, (std::vector<int32_t>{0, 1}));

  uint32_t reader = 0;
  ASSERT_EQ(session.close(), 0);
  ASSERT_EQ(record_store_open_reader(path_.c_str(), &reader), 0);
  for (const Case &c : cases) {
    std::vector<int32_t> wanted;
    for (int32_t n : c.numbers)
      if (held.count(n)) wanted.push_back(n);
    ASSERT_EQ(numbers_seen(reader, group, c.numbers, seen), 0) << c.what;
    EXPECT_EQ(seen, wanted) << c.what;
  }
  EXPECT_EQ(numbers_seen(reader, other, {1}, seen), 0);
  EXPECT_EQ(seen, (std::vector<int32_t>{1}));
  EXPECT_EQ(numbers_seen(reader, group, {3, 3}, seen),
            RECORD_STORE_BAD_ARGUMENT);
  EXPECT_EQ(numbers_seen(reader, group, {6, 3}, seen),
            RECORD_STORE_BAD_ARGUMENT);
  EXPECT_EQ(numbers_seen(reader + 1000, group, {3}, seen),
            RECORD_STORE_BAD_HANDLE);
  int calls = 0;
  const int32_t three[] = {0, 3, 6};
  EXPECT_EQ(record_store_visit_items(
                reader, group, three, 3,
                [](void *context, const record_store_item *) {
                  return ++*static_cast<int *>(context) == 2 ? 42 : 0;
                },
                &calls),
            42);
  EXPECT_EQ(calls, 2);
  store().store_close(reader);
}

// Each item saved is shown as the store keeps it, once, with its session's
// handle; a save that is refused shows nothing.
TEST_F(StoreOperations, EachItemSavedIsShownAsTheStoreKeepsIt) {
  struct Shown {
    uint32_t handle;
    record_store_item item;
  };
  std::vector<Shown> shown;
  record_store_set_saved_item_tracer(
      [](void *context, uint32_t handle, const record_store_item *item) {
        static_cast<std::vector<Shown> *>(context)->push_back({handle, *item});
      },
      &shown);
  Session session;
  uint32_t group = session.add_group("G");
  ASSERT_TRUE(session.add_item(group, 7, "Seven", 5, {55, 66, 77}));
  ASSERT_TRUE(session.add_item(group, 3, "Three", 6, {1, -2, 3}));
  ASSERT_FALSE(session.add_item(group, 7, "Again", 1));
  // Saved again unasked: refused, and not shown.
  ASSERT_EQ(store().item_set_group(session.handle(), group), 0);
  ASSERT_EQ(store().item_set_number(session.handle(), 3), 0);
  ASSERT_EQ(store().item_set_text(session.handle(), text("Dup").data()), 0);
  const int32_t none[RECORD_STORE_VALUE_COUNT] = {};
  ASSERT_EQ(store().item_set_value(session.handle(), 1, none), 0);
  EXPECT_NE(store().item_save(session.handle()), 0);
  record_store_set_saved_item_tracer(nullptr, nullptr);
  ASSERT_TRUE(session.add_item(group, 9));

  ASSERT_THAT(shown, SizeIs(2));
  for (const Shown &s : shown) EXPECT_EQ(s.handle, session.handle());
  EXPECT_EQ(shown[0].item.group, group);
  EXPECT_EQ(shown[0].item.number, 7);
  EXPECT_EQ(std::string(shown[0].item.text, RECORD_STORE_TEXT_WIDTH),
            text("Seven"));
  EXPECT_EQ(shown[0].item.type, 5);
  // Only the value type 5 gives a meaning is kept.
  EXPECT_THAT(shown[0].item.values, ElementsAre(55, 0, 0));
  EXPECT_EQ(shown[1].item.number, 3);
  EXPECT_THAT(shown[1].item.values, ElementsAre(1, -2, 3));
}

// Each record a lookup finds is shown as the store keeps it, with its
// session's handle, whether it was stored before the session or is one of
// its own still waiting to go in; a lookup that finds nothing shows nothing.
TEST_F(StoreOperations, EachRecordALookupFindsIsShownAsTheStoreKeepsIt) {
  struct Shown {
    uint32_t handle;
    std::optional<record_store_group> group;
    std::optional<record_store_item> item;
  };
  std::vector<Shown> shown;
  auto show = [](void *context, uint32_t handle,
                 const record_store_group *group,
                 const record_store_item *item) {
    Shown s{handle, {}, {}};
    if (group != nullptr) s.group = *group;
    if (item != nullptr) s.item = *item;
    static_cast<std::vector<Shown> *>(context)->push_back(s);
  };
  uint32_t before;
  {
    Session earlier;
    before = earlier.add_group("OLD", "Old group");
    ASSERT_TRUE(earlier.add_item(before, 4, "Four", 6, {1, -2, 3}));
    ASSERT_EQ(earlier.close(), 0);
  }
  Session session;
  uint32_t added = session.add_group("NEW", "New group");
  ASSERT_TRUE(session.add_item(added, 8, "Eight", 3, {0x7F, 0, 0}));
  record_store_set_found_tracer(show, &shown);
  EXPECT_EQ(session.add_group("OLD"), before);
  EXPECT_EQ(session.add_group("NEW"), added);
  EXPECT_FALSE(session.add_item(before, 4));
  EXPECT_FALSE(session.add_item(added, 8));
  EXPECT_TRUE(session.add_item(added, 9));  // not there: nothing shown
  EXPECT_EQ(store().group_lookup(session.handle(), code("NONE").data()),
            RECORD_STORE_ABSENT);
  record_store_set_found_tracer(nullptr, nullptr);
  EXPECT_FALSE(session.add_item(added, 9));

  ASSERT_THAT(shown, SizeIs(4));
  for (const Shown &s : shown) EXPECT_EQ(s.handle, session.handle());
  ASSERT_TRUE(shown[0].group && !shown[0].item);
  EXPECT_EQ(shown[0].group->id, before);
  EXPECT_EQ(std::string(shown[0].group->code, RECORD_STORE_CODE_WIDTH),
            code("OLD"));
  EXPECT_EQ(std::string(shown[0].group->text, RECORD_STORE_TEXT_WIDTH),
            text("Old group"));
  ASSERT_TRUE(shown[1].group);
  EXPECT_EQ(std::string(shown[1].group->text, RECORD_STORE_TEXT_WIDTH),
            text("New group"));
  ASSERT_TRUE(shown[2].item && !shown[2].group);
  EXPECT_EQ(shown[2].item->group, before);
  EXPECT_EQ(shown[2].item->number, 4);
  EXPECT_EQ(std::string(shown[2].item->text, RECORD_STORE_TEXT_WIDTH),
            text("Four"));
  EXPECT_EQ(shown[2].item->type, 6);
  EXPECT_THAT(shown[2].item->values, ElementsAre(1, -2, 3));
  ASSERT_TRUE(shown[3].item);
  EXPECT_EQ(shown[3].item->group, added);
  EXPECT_EQ(shown[3].item->number, 8);
  EXPECT_EQ(shown[3].item->type, 3);
  EXPECT_THAT(shown[3].item->values, ElementsAre(0x7F, 0, 0));
}

// With no item visitor, a walk gives the groups alone.
TEST_F(StoreOperations, AWalkWithoutAnItemVisitorGivesTheGroups) {
  {
    Session session;
    uint32_t group = session.add_group("A");
    session.add_group("B");
    session.add_item(group, 1);
  }
  uint32_t reader = 0;
  ASSERT_EQ(record_store_open_reader(path_.c_str(), &reader), 0);
  int groups = 0;
  EXPECT_EQ(record_store_visit(
                reader,
                [](void *context, const record_store_group *) {
                  ++*static_cast<int *>(context);
                  return 0;
                },
                nullptr, &groups),
            0);
  EXPECT_EQ(groups, 2);
  store().store_close(reader);
}

}  // namespace
}  // namespace store_test
