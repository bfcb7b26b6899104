// A line set against the record the store showed for it: which value a slot
// holds instead, and what differs from a record that was there.
#include "apply/stored_comparison.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

namespace {

// Fills the rest of the code with blanks and copies no terminating NUL, so "A" becomes A followed
// by blanks. The copy is not bounded: text must fit in a GroupCode.
GroupCode code(const char *text) {
  GroupCode out;
  out.fill(' ');
  std::memcpy(out.data(), text, std::strlen(text));
  return out;
}

// Blank-fills to the store's fixed text width, so that copies of RECORD_STORE_TEXT_WIDTH bytes
// stay inside the string; a longer text would be cut to that width.
std::string padded(const char *text) {
  std::string out(text);
  out.resize(RECORD_STORE_TEXT_WIDTH, ' ');
  return out;
}

// Only the first value is set. The other two stay 0 from the value-initialization, which is where
// "slot 2 keeps 0" and "77 0 0" in the expected messages come from.
record_store_item item(int32_t number, const char *text, int32_t type,
                       int32_t value) {
  record_store_item out{};
  out.group = 1;
  out.number = number;
  std::memcpy(out.text, padded(text).data(), RECORD_STORE_TEXT_WIDTH);
  out.type = type;
  out.values[0] = value;
  return out;
}

// No difference gives "", so one string comparison covers both outcomes.
std::string described(const std::optional<Difference> &difference) {
  return difference ? difference->record + " " + difference->detail : "";
}

TEST(StoredComparison, SaysWhatASlotHoldsInsteadOfWhatTheLineWrote) {
  struct Case {
    // Its slot number counts from 1: slot 1 is stored.values[0].
    ValueFinding finding;
    record_store_item stored;
    const char *warning;  // "" for none
  };
  const Case cases[] = {
      // Slot 2 missing: it keeps what an earlier item left there.
      {{2, warning_kind::value_missing, "value 2 is missing", {}, {}}, item(5, "Five", 6, 11),
       "value 2 is missing; slot 2 keeps 0, as earlier lines left it"},
      // The slot holds what the line meant after all: nothing was lost.
      {{1, warning_kind::value_not_number, "value \"7x\" is odd", 7, {}}, item(3, "Three", 5, 7), ""},
      // A partial conversion put its number there.
      {{1, warning_kind::value_not_number,
        "value \"12x\" is not a decimal number", {}, 12},
       item(3, "Three", 5, 12),
       "value \"12x\" is not a decimal number; slot 1 holds 12"},
      {{1, warning_kind::value_not_number,
        "value \"g\" is not a hexadecimal number", {}, {}},
       item(3, "Three", 3, 0x1F),
       "value \"g\" is not a hexadecimal number; slot 1 keeps 0x0000001F, "
       "as earlier lines left it"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.warning);
    // An absent warning compares equal to the "" of a case that expects none.
    std::optional<std::string> warning = value_warning(c.finding, c.stored);
    EXPECT_EQ(warning.value_or(""), c.warning);
  }
}

TEST(StoredComparison, SaysWhatDiffersFromARecordThatWasThere) {
  record_store_item stored = item(7, "Old text", 6, 77);
  // Type and values stay unset at first, so the message leaves them out of what the line says.
  ItemSaid said;
  said.number = 7;
  said.text = padded("New text");
  EXPECT_EQ(described(item_difference(code("A"), said, stored)),
            "item \"A\" 7 holds \"Old text\" type 6 77 0 0; the line says "
            "\"New text\"");
  // With equal text there is no difference, although the stored type 6 and value 77 were never
  // mentioned.
  said.text = padded("Old text");
  EXPECT_EQ(described(item_difference(code("A"), said, stored)), "");
  said.type = 6;
  // 77 matches and the unset second value is shown as "?", so only the third value, 5 against the
  // stored 0, makes the difference.
  said.values = {77, std::nullopt, 5};
  EXPECT_EQ(described(item_difference(code("A"), said, stored)),
            "item \"A\" 7 holds \"Old text\" type 6 77 0 0; the line says "
            "\"Old text\" type 6 77 ? 5");

  record_store_group group{};
  group.id = 2;
  // Both fields are copied at full width, blanks included; the messages show them without the
  // padding.
  std::memcpy(group.code, code("B").data(), RECORD_STORE_CODE_WIDTH);
  std::memcpy(group.text, padded("Bees").data(), RECORD_STORE_TEXT_WIDTH);
  EXPECT_EQ(described(group_difference(group, padded("Bees"))), "");
  EXPECT_EQ(described(group_difference(group, padded("Wasps"))),
            "group \"B\" holds \"Bees\"; the line says \"Wasps\"");
}

}  // namespace
