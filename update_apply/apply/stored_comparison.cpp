/*
 * Compares what a script line said with the record the store holds, and words the mismatch. A type
 * or value that the line left unknown is passed over, so it cannot count as a difference by
 * itself. Texts are compared at their full stored width, padding included, and lose the padding
 * when they are shown.
 */
#include "stored_comparison.h"

#include <cstring>

#include "store/stored_record.h"
#include "text_bytes.h"

namespace {

// Takes its values from one of two sources: the line's, where an unknown one shows as "?", or,
// when values is null, the stored ones.
std::string shown(std::string_view text, int32_t type,
                  const std::optional<int32_t> *values,
                  const int32_t *stored_values) {
  std::string out = quoted(text) + " type " + std::to_string(type);
  for (int i = 0; i < value_count(type); i++) {
    out += ' ';
    if (values == nullptr)
      out += format_value(type, stored_values[i]);
    else
      out += values[i] ? format_value(type, *values[i]) : "?";
  }
  return out;
}

// said.text must hold at least RECORD_STORE_TEXT_WIDTH bytes, which item_difference() checks
// before it calls.
bool item_differs(const ItemSaid &said, const record_store_item &item) {
  if (std::memcmp(said.text.data(), item.text, RECORD_STORE_TEXT_WIDTH) != 0 ||
      (said.type && *said.type != item.type))
    return true;
  for (int i = 0; said.type && i < value_count(item.type); i++)
    if (said.values[i] && *said.values[i] != item.values[i]) return true;
  return false;
}

std::string_view unpadded(std::string_view field) {
  return without_padding(field.data(), field.size());
}

}  // namespace

// Slots count from 1, so slot 1 is values[0]. Without a would_hold to compare, the value counts as
// lost.
bool value_was_lost(const ValueFinding &finding, const record_store_item &item) {
  return !finding.would_hold || *finding.would_hold != item.values[finding.slot - 1];
}

std::optional<std::string> value_warning(const ValueFinding &finding,
                                         const record_store_item &item) {
  if (!value_was_lost(finding, item)) return std::nullopt;
  int32_t stored = item.values[finding.slot - 1];
  // With 12 converted and 12 stored, the slot "holds" the line's own partial value; with 7 stored,
  // it "keeps" what was there before.
  bool was_converted = finding.converted && *finding.converted == stored;
  return finding.problem + "; slot " + std::to_string(finding.slot) +
         (was_converted ? " holds " + format_value(item.type, stored)
                        : " keeps " + format_value(item.type, stored) +
                              ", as earlier lines left it");
}

std::optional<Difference> group_difference(const record_store_group &group,
                                           std::string_view said_text) {
  // A text shorter than the stored width cannot be compared, and gives no difference.
  if (said_text.size() < RECORD_STORE_TEXT_WIDTH ||
      std::memcmp(said_text.data(), group.text, RECORD_STORE_TEXT_WIDTH) == 0)
    return std::nullopt;
  return Difference{
      "group " + quoted(without_padding(group.code, RECORD_STORE_CODE_WIDTH)),
      "holds " + quoted(view_of(group).text) + "; the line says " +
          quoted(unpadded(said_text))};
}

std::optional<Difference> item_difference(const GroupCode &code,
                                          const ItemSaid &said,
                                          const record_store_item &item) {
  if (said.text.size() < RECORD_STORE_TEXT_WIDTH || !item_differs(said, item))
    return std::nullopt;
  std::string line_side =
      said.type ? shown(unpadded(said.text), *said.type, said.values.data(),
                        nullptr)
                : quoted(unpadded(said.text));
  return Difference{
      "item " + quoted(without_padding(code.data(), RECORD_STORE_CODE_WIDTH)) +
          " " + std::to_string(item.number),
      "holds " + shown(view_of(item).text, item.type, nullptr, item.values) +
          "; the line says " + line_side};
}
