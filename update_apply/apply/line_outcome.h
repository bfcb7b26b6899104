// What one script line did, judged from its keyword and the store calls it
// produced.  The plug-in says nothing about a line; its store calls tell:
//
//   ADD_GROUP  no call                      no code: the fields ended first
//              lookup found, current_id     the group was there, now current
//              new / set_code, no save      begun, not added: no text
//              save                         the group was added
//   ADD_ITEM   (no group made current yet)  the plug-in drops the line
//              no call                      no valid item number
//              lookup said "not to add"     the item was there
//              set_number, no set_text      begun, not added: no text
//              set_text, no save            begun, not added: no valid type
//              save                         the item was added
//
// A call whose result is an error outweighs all of these.
#pragma once

#include <string>

#include "script_keyword.h"
#include "store/store_trace.h"

enum class Outcome {
  ignored,
  group_added,
  group_made_current,
  group_no_code,
  group_no_text,
  item_added,
  item_already_there,
  item_no_current_group,
  item_no_number,
  item_no_text,
  item_no_value_type,
  store_failed,
};

struct LineOutcome {
  Outcome outcome;
  StoreCall failed_call{};  // for store_failed
};

// Judges a line.  had_current_group: whether some earlier line in this
// process made a group current.
LineOutcome judge_line(Keyword keyword, bool had_current_group,
                       const CallSummary &calls);

// Whether the calls made a group current (the plug-in then has one).
inline bool makes_group_current(const CallSummary &calls) {
  return calls.answered_zero(RECORD_STORE_GROUP_CURRENT_ID);
}

// A line that asked for something and did not get it.
bool is_incomplete(Outcome outcome);

// The outcome in words, e.g. "item not added: no text".
std::string describe(const LineOutcome &outcome);
