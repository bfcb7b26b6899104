/*
 * Plays the store as a state machine: an operation checks that state.step allows it, compares its
 * arguments with what earlier calls left in the single global state, moves the step on and returns
 * an invented result. The caller must run begin_input first, put begin_line and end_line around
 * each line, and finish with end_input. Nothing locks the state, so it serves one thread. A broken
 * rule aborts the process at the call that broke it.
 */
#include "checking_store.h"

#include <cstring>

#include "fuzz_check.h"
#include "record_store_table.h"

namespace checking_store {
namespace {

// Where the plug-in is in its conversation with the store.
enum class Step {
  closed,
  idle,
  group_absent,   // group_lookup: no such code
  group_known,    // group_lookup: the code exists
  group_begun,    // group_new
  group_coded,    // group_set_code; the line may end here
  group_texted,   // group_set_text
  group_saved,    // group_save
  item_wanted,    // item_lookup: add it
  item_grouped,   // item_set_group
  item_numbered,  // item_set_number; the line may end here
  item_texted,    // item_set_text; the line may end here
  item_valued,    // item_set_value
};

// The step's value is the index, so the names must keep the order and number of the enumerators in
// Step.
const char *name_of(Step step) {
  static const char *const names[] = {"closed",
                                      "idle",
                                      "group_lookup (absent)",
                                      "group_lookup (found)",
                                      "group_new",
                                      "group_set_code",
                                      "group_set_text",
                                      "group_save",
                                      "item_lookup (add)",
                                      "item_set_group",
                                      "item_set_number",
                                      "item_set_text",
                                      "item_set_value"};
  return names[static_cast<int>(step)];
}

struct State {
  uint64_t random = 0;
  uint32_t missing = 0;
  size_t calls = 0;
  Step step = Step::closed;
  // Stays true after store_close, when step is closed again, so reopening within one input is
  // still caught.
  bool was_opened = false;
  bool in_line = false;
  int commands_in_line = 0;
  uint32_t handle = 0;
  // Kept across lines, since items on later lines belong to the last group named.
  bool have_group = false;
  uint32_t group = 0;
  char code[RECORD_STORE_CODE_WIDTH] = {};
  int32_t number = 0;
  // Borrowed from the caller until end_line; check_field searches it.
  const char *line = nullptr;
  size_t line_size = 0;
};

State state;

// Each draw advances state.random, so an answer depends on the seed and on how many draws came
// before it. Adding or removing a draw anywhere changes the later answers for a given input.
uint64_t next_random() {  // splitmix64
  uint64_t z = (state.random += 0x9E3779B97F4A7C15u);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

// A lookup answer: 0 half the time, otherwise any non-zero value, since the
// plug-in may only tell zero from non-zero.
int32_t lookup_answer() {
  static const int32_t yes[] = {1, -1, 2, INT32_MIN, INT32_MAX};
  uint64_t r = next_random();
  // The lowest bit chooses between zero and non-zero, and the bits above it choose the value: r =
  // 6 is even, so yes[3 % 5] gives INT32_MIN.
  return (r & 1) ? 0 : yes[(r >> 1) % (sizeof yes / sizeof yes[0])];
}

// Results the plug-in must not depend on.
int32_t any_result() { return static_cast<int32_t>(next_random()); }

// Counts a call that update_run made, with the handle store_open wrote,
// right after from (or also_from).
void expect(const char *op, uint32_t handle, Step from, Step also_from) {
  // The step is only compared here; the calling operation moves it on once its own arguments have
  // passed.
  state.calls++;
  FUZZ_CHECK(state.in_line, "%s called outside update_run", op);
  FUZZ_CHECK(handle == state.handle, "%s given handle %u, store_open wrote %u",
             op, handle, state.handle);
  FUZZ_CHECK(state.step == from || state.step == also_from,
             "%s called after %s, expected after %s", op, name_of(state.step),
             name_of(from));
}

void expect(const char *op, uint32_t handle, Step from) {
  expect(op, handle, from, from);
}

// A finished command returns the step to idle, so the step alone would let a second command
// through; the counter catches it.
void begin_command(const char *op, uint32_t handle) {
  expect(op, handle, Step::idle);
  FUZZ_CHECK(++state.commands_in_line == 1, "%s: a second command in one line",
             op);
}

void check_field(const char *op, const char *bytes, size_t width) {
  for (size_t i = 0; i < width; i++)
    FUZZ_CHECK(bytes[i] != '\0', "%s: zero byte at %zu of a %zu-byte field", op,
               i, width);
  // Padding is cut off before the search because it need not occur in the line: "AB" padded to
  // eight bytes gives end = 2, and only "AB" is looked for.
  size_t end = width;
  while (end > 0 && bytes[end - 1] == ' ') end--;
  // An all-blank field is valid, but its first byte is a space and would fail the next check.
  if (end == 0) return;
  FUZZ_CHECK(bytes[0] != ' ', "%s: field is not left-justified", op);
  FUZZ_CHECK(memmem(state.line, state.line_size, bytes, end) != nullptr,
             "%s: field \"%.*s\" is not text of the line", op,
             static_cast<int>(end), bytes);
}

// Does not go through expect, which demands a running line and an already known handle.
int32_t store_open(uint32_t *handle) {
  state.calls++;
  FUZZ_CHECK(!state.in_line && state.step == Step::closed && !state.was_opened,
             "store_open called twice or from update_run");
  state.handle = static_cast<uint32_t>(next_random());
  *handle = state.handle;
  state.was_opened = true;
  state.step = Step::idle;
  // Opening succeeds every time, unlike the other non-lookup operations, whose results are
  // arbitrary.
  return 0;
}

int32_t store_close(uint32_t handle) {
  state.calls++;
  FUZZ_CHECK(!state.in_line, "store_close called from update_run");
  FUZZ_CHECK(handle == state.handle, "store_close given handle %u, not %u",
             handle, state.handle);
  // A record left unfinished by the last line does not trip this, because end_line has already put
  // the step back to idle.
  FUZZ_CHECK(state.step == Step::idle, "store_close called after %s",
             name_of(state.step));
  state.step = Step::closed;
  return any_result();
}

int32_t group_lookup(uint32_t handle, const char *code) {
  begin_command("group_lookup", handle);
  check_field("group_lookup", code, RECORD_STORE_CODE_WIDTH);
  // Kept so that group_set_code can be held to the same bytes, padding included.
  std::memcpy(state.code, code, RECORD_STORE_CODE_WIDTH);
  int32_t answer = lookup_answer();
  state.step = answer != 0 ? Step::group_absent : Step::group_known;
  return answer;
}

int32_t group_new(uint32_t handle) {
  expect("group_new", handle, Step::group_absent);
  state.step = Step::group_begun;
  return any_result();
}

int32_t group_set_code(uint32_t handle, const char *code) {
  expect("group_set_code", handle, Step::group_begun);
  check_field("group_set_code", code, RECORD_STORE_CODE_WIDTH);
  FUZZ_CHECK(std::memcmp(code, state.code, RECORD_STORE_CODE_WIDTH) == 0,
             "group_set_code: not the code that was looked up");
  state.step = Step::group_coded;
  return any_result();
}

int32_t group_set_text(uint32_t handle, const char *text) {
  expect("group_set_text", handle, Step::group_coded);
  check_field("group_set_text", text, RECORD_STORE_TEXT_WIDTH);
  state.step = Step::group_texted;
  return any_result();
}

int32_t group_save(uint32_t handle) {
  expect("group_save", handle, Step::group_texted);
  state.step = Step::group_saved;
  return any_result();
}

int32_t group_current_id(uint32_t handle, uint32_t *group) {
  // Reached after a save or directly after a lookup that answered zero, so new and existing groups
  // both end here.
  expect("group_current_id", handle, Step::group_saved, Step::group_known);
  // Two of these ids lie above INT32_MAX, which exercises the upper half of the unsigned range.
  static const uint32_t ids[] = {1, 2, 3, 0x80000000u, 0xFFFFFFFFu};
  state.group = ids[next_random() % (sizeof ids / sizeof ids[0])];
  state.have_group = true;
  *group = state.group;
  state.step = Step::idle;
  return any_result();
}

int32_t item_lookup(uint32_t handle, uint32_t group, int32_t number) {
  begin_command("item_lookup", handle);
  FUZZ_CHECK(state.have_group, "item_lookup before any group_current_id");
  FUZZ_CHECK(group == state.group, "item_lookup for group %u, current is %u",
             group, state.group);
  state.number = number;
  int32_t answer = lookup_answer();
  // Zero means the item is already there and completes the command; an answer such as -1 opens the
  // sequence that adds it.
  state.step = answer != 0 ? Step::item_wanted : Step::idle;
  return answer;
}

int32_t item_set_group(uint32_t handle, uint32_t group) {
  expect("item_set_group", handle, Step::item_wanted);
  FUZZ_CHECK(group == state.group, "item_set_group %u, current is %u", group,
             state.group);
  state.step = Step::item_grouped;
  return any_result();
}

int32_t item_set_number(uint32_t handle, int32_t number) {
  expect("item_set_number", handle, Step::item_grouped);
  FUZZ_CHECK(number == state.number, "item_set_number %d, looked up %d", number,
             state.number);
  state.step = Step::item_numbered;
  return any_result();
}

int32_t item_set_text(uint32_t handle, const char *text) {
  expect("item_set_text", handle, Step::item_numbered);
  check_field("item_set_text", text, RECORD_STORE_TEXT_WIDTH);
  state.step = Step::item_texted;
  return any_result();
}

int32_t item_set_value(uint32_t handle, int32_t type, const int32_t *values) {
  expect("item_set_value", handle, Step::item_texted);
  FUZZ_CHECK(type >= 1 && type <= 6, "item_set_value with type %d", type);
  // Touch all three, so that the sanitizer sees a short array.
  volatile uint32_t sum = 0;
  // The volatile sum keeps the reads from being optimised away, and unsigned addition wraps where
  // INT32_MAX plus 1 would overflow a signed sum.
  for (int i = 0; i < RECORD_STORE_VALUE_COUNT; i++)
    sum = sum + static_cast<uint32_t>(values[i]);
  state.step = Step::item_valued;
  return any_result();
}

int32_t item_save(uint32_t handle) {
  expect("item_save", handle, Step::item_valued);
  state.step = Step::idle;
  return any_result();
}

RECORD_STORE_DEFINE_LOOKUP(operation_at)

}  // namespace

void begin_input(uint64_t seed, uint32_t missing_ordinal) {
  // The reset must come before the two assignments, or it would wipe the seed and the missing
  // ordinal.
  state = State{};
  state.random = seed;
  state.missing = missing_ordinal;
}

// Leaves the step alone: it is idle between lines, or closed when the store was never opened, and
// then any operation called from the line fails its check.
void begin_line(const char *line, size_t size) {
  state.in_line = true;
  state.commands_in_line = 0;
  state.line = line;
  state.line_size = size;
}

void end_line() {
  switch (state.step) {
    case Step::closed:
    case Step::idle:
    case Step::group_coded:
    case Step::item_numbered:
    case Step::item_texted:
      break;
    default:
      fuzz_failure(__FILE__, __LINE__, "a line stopped after %s",
                   name_of(state.step));
  }
  // Forgets an unfinished record so that the next line can begin a command. A closed store has to
  // stay closed, or calls on one that never opened would pass the step check.
  if (state.step != Step::closed) state.step = Step::idle;
  state.in_line = false;
  state.line = nullptr;
}

// An input whose store never opened passes too, since the step starts as closed.
void end_input() {
  FUZZ_CHECK(state.step == Step::closed, "the store was left open after %s",
             name_of(state.step));
}

size_t call_count() { return state.calls; }

}  // namespace checking_store

// The result depends on state.missing, so begin_input has to run before the plug-in binds its
// operations.
extern "C" record_store_proc record_store_export(uint32_t ordinal) {
  if (ordinal == checking_store::state.missing) return nullptr;
  return checking_store::operation_at(ordinal);
}
