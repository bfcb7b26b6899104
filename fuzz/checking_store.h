// The record store of the plug-in fuzz target, linked into the fuzz binary
// itself: it defines record_store_export() and checks every call it gets.
//
// Its answers come from a generator seeded per input, so both outcomes of
// every lookup are explored and an input always replays the same way.  It
// keeps nothing of what it is given.
//
// What it holds the plug-in to:
//   - calls come in the orders of the two commands, at most one command a
//     line:
//       group_lookup; if non-zero: group_new, group_set_code,
//         [group_set_text, group_save]; then group_current_id
//       item_lookup; if non-zero: item_set_group, item_set_number,
//         [item_set_text, [item_set_value, item_save]]
//     where a line may end at group_set_code (without group_current_id),
//     item_set_number or item_set_text;
//   - items only once group_current_id has named a group, and always for
//     the group it named;
//   - every code and text is exactly its width with no zero byte, left
//     justified, and what it holds comes from the line being run;
//   - the handle store_open wrote, store_open first and store_close last,
//     nothing at all when an operation is missing.
#pragma once

#include <cstddef>
#include <cstdint>

namespace checking_store {

// Starts over for one input.  missing_ordinal (0: none) is an operation the
// store does not offer, so the plug-in must not bind and must call nothing.
void begin_input(uint64_t seed, uint32_t missing_ordinal);

// The line update_run() is about to be given; fields must come from it.
void begin_line(const char *line, size_t size);

// update_run() returned: the line's calls must have stopped where a command
// may stop.
void end_line();

// update_close() returned: a store that was opened must be closed.
void end_input();

// Operations called since begin_input().
size_t call_count();

}  // namespace checking_store
