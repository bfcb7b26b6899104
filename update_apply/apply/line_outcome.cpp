/*
 * Turns the store calls recorded for one script line into an Outcome, and an Outcome into words.
 * judge_line() puts a failed call before everything else, then picks judge_group() or judge_item()
 * by keyword. Both test for the furthest step a line can reach first and work back, so the order
 * of their tests carries the meaning. No state is kept here; the caller says whether a group was
 * current.
 */
#include "line_outcome.h"

#include "store/store_names.h"

namespace {

// A lookup's non-zero answer is what lets the plug-in go on to begin a
// record.
Outcome judge_group(const CallSummary &calls) {
  if (calls.called(RECORD_STORE_GROUP_SAVE)) return Outcome::group_added;
  if (calls.called(RECORD_STORE_GROUP_NEW) || calls.called(RECORD_STORE_GROUP_SET_CODE) ||
      calls.answered_nonzero(RECORD_STORE_GROUP_LOOKUP))
    return Outcome::group_no_text;
  // What is left has no save, no record begun and no non-zero lookup, so having made calls means
  // the group was found.
  if (!calls.empty()) return Outcome::group_made_current;
  return Outcome::group_no_code;
}

Outcome judge_item(bool had_current_group, const CallSummary &calls) {
  if (calls.called(RECORD_STORE_ITEM_SAVE)) return Outcome::item_added;
  // Reached only without a save: set_group, set_number and set_text alone give item_no_value_type,
  // though the next test would match them too.
  if (calls.called(RECORD_STORE_ITEM_SET_TEXT)) return Outcome::item_no_value_type;
  if (calls.called(RECORD_STORE_ITEM_SET_NUMBER) || calls.called(RECORD_STORE_ITEM_SET_GROUP) ||
      calls.answered_nonzero(RECORD_STORE_ITEM_LOOKUP))
    return Outcome::item_no_text;
  if (!calls.empty()) return Outcome::item_already_there;
  // A missing group is reported ahead of a bad number when both apply.
  if (!had_current_group) return Outcome::item_no_current_group;
  return Outcome::item_no_number;
}

}  // namespace

LineOutcome judge_line(Keyword keyword, bool had_current_group,
                       const CallSummary &calls) {
  // Must come first: a save that was called but failed would otherwise count as added.
  if (calls.first_failure())
    return {Outcome::store_failed, *calls.first_failure()};
  switch (keyword) {
    case Keyword::add_group:
      return {judge_group(calls)};
    case Keyword::add_item:
      return {judge_item(had_current_group, calls)};
    case Keyword::other:
      break;
  }
  return {Outcome::ignored};
}

// False for store_failed too, so callers have to test for that separately.
bool is_incomplete(Outcome outcome) {
  switch (outcome) {
    case Outcome::group_no_code:
    case Outcome::group_no_text:
    case Outcome::item_no_current_group:
    case Outcome::item_no_number:
    case Outcome::item_no_text:
    case Outcome::item_no_value_type:
      return true;
    default:
      return false;
  }
}

std::string describe(const LineOutcome &line) {
  switch (line.outcome) {
    case Outcome::ignored:
      return "ignored";
    case Outcome::group_added:
      return "group added";
    case Outcome::group_made_current:
      return "group already there, made current";
    case Outcome::group_no_code:
      return "group not added: the line ends before its code";
    case Outcome::group_no_text:
      return "group not added: no text";
    case Outcome::item_added:
      return "item added";
    case Outcome::item_already_there:
      return "item already there";
    case Outcome::item_no_current_group:
      return "item not added: no group made current yet";
    case Outcome::item_no_number:
      return "item not added: no valid item number";
    case Outcome::item_no_text:
      return "item not added: no text";
    case Outcome::item_no_value_type:
      return "item not added: no valid value type (1 to 6)";
    case Outcome::store_failed:
      return "store error: " + store_operation_name(line.failed_call.ordinal) +
             " returned " + store_result_text(line.failed_call.result);
  }
  return "";
}
