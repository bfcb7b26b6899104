// Settling the checks that wait for the store: through a whole walk, or
// reading only the items the checks are about, with the same outcome.
#include "pending_checks.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Pads with blanks to the width of a code. The text must fit into that width, as its length is not
// checked.
GroupCode code(const char *text) {
  GroupCode out;
  out.fill(' ');
  std::memcpy(out.data(), text, std::strlen(text));
  return out;
}

// Gives exactly RECORD_STORE_TEXT_WIDTH bytes: shorter text is filled with blanks and longer text
// is cut.
std::string padded(const char *text) {
  std::string out(text);
  out.resize(RECORD_STORE_TEXT_WIDTH, ' ');
  return out;
}

// A store held in memory, read as record_store_visit and
// record_store_visit_items read ours; the functions are plain pointers, so
// it is one for the whole file.
struct MemoryStore {
  std::vector<record_store_group> groups;
  // Items by the id of their group, in the order they were added.
  std::map<uint32_t, std::vector<record_store_item>> items;
  // Each (group, number) that visit_items() was asked for, in order, including numbers no item
  // has.
  std::vector<std::pair<uint32_t, int32_t>> asked;
  // Counts the items handed to a visitor, which is how the test tells a whole walk from a reading
  // of chosen items.
  int item_reads = 0;
};
MemoryStore store;

void add_group(uint32_t id, const char *group_code, const char *text) {
  record_store_group group{};
  group.id = id;
  // The fields have a fixed width and no terminator, so the padded text has to fill them
  // completely.
  std::memcpy(group.code, code(group_code).data(), RECORD_STORE_CODE_WIDTH);
  std::memcpy(group.text, padded(text).data(), RECORD_STORE_TEXT_WIDTH);
  store.groups.push_back(group);
}

void add_item(uint32_t group, int32_t number, const char *text, int32_t type,
              int32_t value) {
  record_store_item item{};
  item.group = group;
  item.number = number;
  std::memcpy(item.text, padded(text).data(), RECORD_STORE_TEXT_WIDTH);
  item.type = type;
  // The other slots stay 0 from the initialisation above; the expected "slot 2 keeps 0" rests on
  // that.
  item.values[0] = value;
  store.items[group].push_back(item);
}

// Hands out each group followed by its items. A nonzero answer from a visitor ends the walk and
// becomes the result, and either visitor may be null.
int32_t visit(uint32_t, record_store_group_visitor on_group,
              record_store_item_visitor on_item, void *context) {
  for (const record_store_group &group : store.groups) {
    if (on_group != nullptr)
      if (int stop = on_group(context, &group)) return stop;
    // Without an item visitor nothing is added to item_reads, so a walk over the groups alone does
    // not show in the counts.
    if (on_item == nullptr) continue;
    for (const record_store_item &item : store.items[group.id]) {
      store.item_reads++;
      if (int stop = on_item(context, &item)) return stop;
    }
  }
  return 0;
}

int32_t visit_items(uint32_t, uint32_t group, const int32_t *numbers,
                    uint32_t count, record_store_item_visitor on_item,
                    void *context) {
  for (uint32_t i = 0; i < count; i++) {
    // Noted before the search, so that a number without an item is recorded too.
    store.asked.emplace_back(group, numbers[i]);
    for (const record_store_item &item : store.items[group]) {
      if (item.number != numbers[i]) continue;
      store.item_reads++;
      if (int stop = on_item(context, &item)) return stop;
    }
  }
  return 0;
}

struct Settled {
  std::vector<std::string> warnings;   // FILE:LINE: message
  std::vector<std::string> differences;
};

// Queues the same five checks each time and settles them. A null chosen leaves only the whole
// walk; otherwise the items are read through it.
Settled settle_with(decltype(&record_store_visit_items) chosen) {
  static const std::string file = "a.upd";
  PendingChecks checks;
  // Slot 2 missing: it keeps what the store holds, which the line did not
  // say; slot 1 would hold 7, which the store holds, so nothing was lost.
  checks.add_values(1, file, 1, code("A"), 5, {{2, "value 2 is missing", {}, {}}});
  checks.add_values(2, file, 2, code("B"), 3, {{1, "value \"7x\" is odd", 7, {}}});
  ItemSaid said;
  // Only the number and the text are filled in, so the text is what the expected difference is
  // about.
  said.number = 7;
  said.text = padded("New text");
  checks.add_existing_item(file, 3, code("A"), said);
  checks.add_existing_group(file, 4, code("B"), padded("Bees"));
  said.number = 99;  // not in the store
  checks.add_existing_item(file, 5, code("A"), said);

  Settled settled;
  // Warnings arrive through the callback while the checks are settled; differences come back
  // together as the result.
  std::vector<PendingChecks::Difference> differences = checks.settle(
      visit, chosen, 1, [&](const PendingChecks::Warning &warning) {
        settled.warnings.push_back(warning.where + ": " + warning.message);
      });
  for (const PendingChecks::Difference &difference : differences)
    settled.differences.push_back(difference.where + ": " + difference.record +
                                  " " + difference.detail);
  return settled;
}

// The store is filled once and settled twice, so any change in the outcome comes from the way it
// was read. Of the five checks, two leave a trace: the missing slot of item 5 and the changed text
// of item 7. The value 7 and the text "Bees" match what the store holds, and item 99 does not
// exist.
TEST(PendingChecks, SettleTheSameWhetherTheyReadEveryItemOrOnlyTheirOwn) {
  store = MemoryStore();
  add_group(1, "A", "Aye");
  add_group(2, "B", "Bees");
  add_group(3, "C", "Sea");
  // Item 7 gets 7 * 11 = 77, the first value in the expected difference.
  for (int32_t n = 1; n <= 50; n++) add_item(1, n, "Old text", 6, n * 11);
  add_item(2, 3, "Three", 5, 7);
  add_item(3, 1, "Unasked", 1, 0);

  Settled walked = settle_with(nullptr);
  EXPECT_THAT(walked.warnings,
              ElementsAre("a.upd:1: value 2 is missing; slot 2 keeps 0"));
  EXPECT_THAT(walked.differences,
              ElementsAre("a.upd:3: item \"A\" 7 holds \"Old text\" type 6 77 0 "
                          "0; the line says \"New text\""));
  // The walk reads everything: 50 items in the first group and one in each of the other two.
  EXPECT_EQ(store.item_reads, 52);
  EXPECT_THAT(store.asked, IsEmpty());

  store.item_reads = 0;
  Settled chosen = settle_with(visit_items);
  EXPECT_EQ(chosen.warnings, walked.warnings);
  EXPECT_EQ(chosen.differences, walked.differences);
  // Items 5 and 7 of group 1 and item 3 of group 2. Number 99 is asked for but finds nothing, and
  // the third group is left alone.
  EXPECT_EQ(store.item_reads, 3);
  // The requests come sorted by group id and then number, not in the order the checks were added,
  // where item 3 of group 2 was second.
  EXPECT_THAT(store.asked,
              ElementsAre(std::make_pair(1u, 5), std::make_pair(1u, 7),
                          std::make_pair(1u, 99), std::make_pair(2u, 3)));
}

}  // namespace
