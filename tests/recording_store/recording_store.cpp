#include "recording_store.h"

#include <array>
#include <cstdio>
#include <map>
#include <set>

#include "record_store.h"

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
  if (found != state().results.end()) return found->second;
  return (ordinal == RECORD_STORE_GROUP_LOOKUP || ordinal == RECORD_STORE_ITEM_LOOKUP) ? 1 : 0;
}

template <typename... Args>
int32_t record(uint32_t ordinal, const char *name, const Args &...args) {
  std::string text = name;
  text += '(';
  for (const std::string &arg : std::initializer_list<std::string>{args...}) {
    if (text.back() != '(') text += ',';
    text += arg;
  }
  text += ')';
  state().calls.push_back(text);
  return result_of(ordinal);
}

std::string num(int64_t n) { return std::to_string(n); }

int32_t store_open(uint32_t *handle) {
  int32_t result = record(RECORD_STORE_STORE_OPEN, "store_open");
  *handle = kHandle;
  return result;
}
int32_t store_close(uint32_t h) {
  return record(RECORD_STORE_STORE_CLOSE, "store_close", num(h));
}
int32_t group_new(uint32_t h) { return record(RECORD_STORE_GROUP_NEW, "group_new", num(h)); }
int32_t group_lookup(uint32_t h, const char *code) {
  return record(RECORD_STORE_GROUP_LOOKUP, "group_lookup", num(h),
                field(code, RECORD_STORE_CODE_WIDTH));
}
int32_t group_save(uint32_t h) {
  return record(RECORD_STORE_GROUP_SAVE, "group_save", num(h));
}
int32_t group_current_id(uint32_t h, uint32_t *group) {
  int32_t result = record(RECORD_STORE_GROUP_CURRENT_ID, "group_current_id", num(h));
  *group = state().current_group;
  return result;
}
int32_t group_set_code(uint32_t h, const char *code) {
  return record(RECORD_STORE_GROUP_SET_CODE, "group_set_code", num(h),
                field(code, RECORD_STORE_CODE_WIDTH));
}
int32_t group_set_text(uint32_t h, const char *text) {
  return record(RECORD_STORE_GROUP_SET_TEXT, "group_set_text", num(h),
                field(text, RECORD_STORE_TEXT_WIDTH));
}
int32_t item_set_group(uint32_t h, uint32_t group) {
  return record(RECORD_STORE_ITEM_SET_GROUP, "item_set_group", num(h), num(group));
}
int32_t item_save(uint32_t h) { return record(RECORD_STORE_ITEM_SAVE, "item_save", num(h)); }
int32_t item_set_text(uint32_t h, const char *text) {
  return record(RECORD_STORE_ITEM_SET_TEXT, "item_set_text", num(h),
                field(text, RECORD_STORE_TEXT_WIDTH));
}
int32_t item_set_value(uint32_t h, int32_t type, const int32_t *values) {
  std::string list = "[" + num(values[0]) + "," + num(values[1]) + "," +
                     num(values[2]) + "]";
  return record(RECORD_STORE_ITEM_SET_VALUE, "item_set_value", num(h), num(type), list);
}
int32_t item_lookup(uint32_t h, uint32_t group, int32_t number) {
  return record(RECORD_STORE_ITEM_LOOKUP, "item_lookup", num(h), num(group), num(number));
}
int32_t item_set_number(uint32_t h, int32_t number) {
  return record(RECORD_STORE_ITEM_SET_NUMBER, "item_set_number", num(h), num(number));
}

#ifndef _WIN32
template <typename Fn>
record_store_proc proc(Fn *fn) {
  return reinterpret_cast<record_store_proc>(fn);
}

const std::map<uint32_t, record_store_proc> &operations() {
  static const std::map<uint32_t, record_store_proc> table = {
      {RECORD_STORE_STORE_OPEN, proc(store_open)},
      {RECORD_STORE_STORE_CLOSE, proc(store_close)},
      {RECORD_STORE_GROUP_NEW, proc(group_new)},
      {RECORD_STORE_GROUP_LOOKUP, proc(group_lookup)},
      {RECORD_STORE_GROUP_SAVE, proc(group_save)},
      {RECORD_STORE_GROUP_CURRENT_ID, proc(group_current_id)},
      {RECORD_STORE_GROUP_SET_CODE, proc(group_set_code)},
      {RECORD_STORE_GROUP_SET_TEXT, proc(group_set_text)},
      {RECORD_STORE_ITEM_SET_GROUP, proc(item_set_group)},
      {RECORD_STORE_ITEM_SAVE, proc(item_save)},
      {RECORD_STORE_ITEM_SET_TEXT, proc(item_set_text)},
      {RECORD_STORE_ITEM_SET_VALUE, proc(item_set_value)},
      {RECORD_STORE_ITEM_LOOKUP, proc(item_lookup)},
      {RECORD_STORE_ITEM_SET_NUMBER, proc(item_set_number)},
  };
  return table;
}
#endif

}  // namespace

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
  size_t content = width;
  while (content > 0 && bytes[content - 1] == ' ') content--;
  std::string text = "\"";
  for (size_t i = 0; i < content; i++) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == '"' || c == '\\') {
      text += '\\';
      text += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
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

#ifdef _WIN32
// The operations themselves are the exports, by ordinal only
// (record_store.def): under their names, with C linkage and the contract's
// calling convention.
#define RECORDING_EXPORT_(ordinal, E, name, params, args) \
  extern "C" int32_t RECORD_STORE_CALL name params { return recording::name args; }
RECORD_STORE_OPERATIONS(RECORDING_EXPORT_)
#undef RECORDING_EXPORT_
#else
extern "C" RECORD_STORE_EXPORT record_store_proc record_store_export(uint32_t ordinal) {
  if (recording::state().omitted.count(ordinal)) return nullptr;
  auto found = recording::operations().find(ordinal);
  return found == recording::operations().end() ? nullptr : found->second;
}
#endif
