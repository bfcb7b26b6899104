/*
 * Takes the place of a record store by turning incoming calls into text and giving preset answers.
 * The forwarding functions hand their ordinal and arguments to one template, which records the
 * call, fills output pointers and looks up the result. They share a single State object with the
 * functions a test uses to set answers, and it has no lock, so both belong on one thread at a
 * time.
 */
#include "recording_store.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <stdexcept>

#include "record_store_table.h"

namespace recording {
namespace {

struct State {
  std::vector<std::string> calls;
  std::map<uint32_t, int32_t> results;
  std::set<uint32_t> omitted;
  uint32_t current_group = 1;
};

State &state() {
  static State s;
  return s;
}

int32_t result_of(uint32_t ordinal) {
  auto found = state().results.find(ordinal);
  // An answer set by the test comes before the default, even when it is 0.
  if (found != state().results.end()) return found->second;
  return (ordinal == RECORD_STORE_GROUP_LOOKUP || ordinal == RECORD_STORE_ITEM_LOOKUP) ? 1 : 0;
}

// "handle, code", the parameter names as the list spells them, one by one.
std::vector<std::string> split_names(const std::string &names) {
  std::vector<std::string> split;
  // For "handle, code", 12 characters long, the first turn takes "handle" and moves to 7, just
  // after the comma. The second skips the space, takes "code" and moves to 13, which ends the
  // loop.
  for (size_t at = 0; at <= names.size();) {
    size_t comma = std::min(names.find(',', at), names.size());
    size_t first = names.find_first_not_of(' ', at);
    split.push_back(names.substr(first, comma - first));
    at = comma + 1;
  }
  return split;
}

size_t width_of(const std::string &field_name) {
  if (field_name == "code") return RECORD_STORE_CODE_WIDTH;
  if (field_name == "text") return RECORD_STORE_TEXT_WIDTH;
  // A byte field under a new name needs its width added above, as the pointer alone does not tell
  // it.
  throw std::logic_error("no width for the field " + field_name);
}

std::string num(int64_t n) { return std::to_string(n); }

// One argument as the calls show it, appended to shown.  What the store
// writes back (a uint32_t *) is no part of the call.
void show(std::vector<std::string> &shown, const std::string &, uint32_t n) {
  shown.push_back(num(n));
}
void show(std::vector<std::string> &shown, const std::string &, int32_t n) {
  shown.push_back(num(n));
}
void show(std::vector<std::string> &shown, const std::string &name,
          const char *bytes) {
  shown.push_back(field(bytes, width_of(name)));
}
void show(std::vector<std::string> &shown, const std::string &,
          const int32_t *values) {
  std::string list = "[";
  for (int i = 0; i < RECORD_STORE_VALUE_COUNT; i++)
    list += (i > 0 ? "," : "") + num(values[i]);
  shown.push_back(list + "]");
}
void show(std::vector<std::string> &, const std::string &, uint32_t *) {}

// Arguments that are not a uint32_t pointer land here and are left alone; for that pointer the
// plain overload below wins.
template <typename Arg>
void write_back(const std::string &, Arg) {}
void write_back(const std::string &name, uint32_t *out) {
  *out = name == "handle" ? kHandle : state().current_group;
}

// Every operation: records the call, then writes what it writes back.
template <uint32_t Ordinal, typename... Args>
int32_t recorded(const char *parameter_names, Args... args) {
  // The names are the forwarder's own argument list as text, so name and argument share a
  // position. The comma folds run left to right, which keeps the index in step.
  const std::vector<std::string> names = split_names(parameter_names);
  std::vector<std::string> shown;
  size_t at = 0;
  (show(shown, names.at(at++), args), ...);
  std::string text = record_store_operation_name(Ordinal);
  text += '(';
  for (size_t i = 0; i < shown.size(); i++) text += (i > 0 ? "," : "") + shown[i];
  text += ')';
  state().calls.push_back(text);
  // Back to the first name for the second pass. Values are written back even when the result set
  // for this ordinal is an error.
  at = 0;
  (write_back(names.at(at++), args), ...);
  return result_of(Ordinal);
}

}  // namespace

// This is the live list, not a copy: it grows with later calls and is emptied by a reset.
const std::vector<std::string> &calls() { return state().calls; }

void reset() { state() = State{}; }

void reset_calls() { state().calls.clear(); }

void set_result(uint32_t ordinal, int32_t result) {
  state().results[ordinal] = result;
}

void set_current_group(uint32_t group) { state().current_group = group; }

#ifndef _WIN32
void omit(uint32_t ordinal) { state().omitted.insert(ordinal); }
#endif

std::string field(const char *bytes, size_t width) {
  // A field of 8 spaces has no content left and shows as ""+8.
  size_t content = width;
  while (content > 0 && bytes[content - 1] == ' ') content--;
  std::string text = "\"";
  for (size_t i = 0; i < content; i++) {
    // Where char is signed, a byte such as 0xC9 would be negative, pass for a control character
    // and print with extra digits.
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == '"' || c == '\\') {
      text += '\\';
      text += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      // Four characters, as in \xC9, and the closing null.
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      text += hex;
    } else {
      text += static_cast<char>(c);
    }
  }
  text += "\"";
  if (content < width) text += "+" + std::to_string(width - content);
  return text;
}

}  // namespace recording

// Plain functions named as the operations.  On Windows they are the
// exports themselves, by ordinal only (record_store.def).
#define RECORD_STORE_FORWARD(ordinal, ...) \
  recording::recorded<ordinal>(#__VA_ARGS__, __VA_ARGS__)
extern "C" {
RECORD_STORE_DEFINE_FORWARDERS()
}

#ifndef _WIN32
namespace {
RECORD_STORE_DEFINE_LOOKUP(operation_at)
}  // namespace

extern "C" RECORD_STORE_EXPORT record_store_proc
record_store_export(uint32_t ordinal) {
  // Looked up at each request, so omitting an ordinal does not affect a function pointer already
  // handed out.
  if (recording::state().omitted.count(ordinal)) return nullptr;
  return operation_at(ordinal);
}
#endif
