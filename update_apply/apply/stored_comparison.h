// What a line said, set against the record the store keeps for it, as the
// store showed it while the line ran (the item a save stored, the record a
// lookup found):
//
//   - an added item whose line did not give some value as written: which
//     value the slot holds instead (an earlier item's, or what a partial
//     conversion gave);
//   - a group or item that was already there: whether its text (and an
//     item's type and values) differ from what the line says.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "line_check.h"
#include "record_store_host.h"

// The warning for a value the line did not give as written, once the item
// the store keeps is known: what the slot holds instead; none when it holds
// what the line said after all.
std::optional<std::string> value_warning(const ValueFinding &finding,
                                         const record_store_item &item);
// Whether value_warning() has a warning to give: the slot holds something
// else than the line meant.
bool value_was_lost(const ValueFinding &finding, const record_store_item &item);

struct Difference {
  std::string record;  // item "CODE" 5, or group "CODE"
  std::string detail;  // holds ...; the line says ...
};

// said_text: the text the line gives the group, as the store would hold it.
std::optional<Difference> group_difference(const record_store_group &group,
                                           std::string_view said_text);
// code: the code of the item's group, as the store holds it.
std::optional<Difference> item_difference(const GroupCode &code,
                                          const ItemSaid &said,
                                          const record_store_item &item);
