// record_store_export: the fourteen operations by ordinal, each reporting to
// the tracer as it returns.
#include "operations.h"
#include "record_store_host.h"
#include "tracer.h"

namespace record_store {

Tracer tracer;

namespace {

template <uint32_t Ordinal, auto Operation>
struct Traced;

// Every operation but store_open takes its handle first.
template <uint32_t Ordinal, typename... Args,
          int32_t (*Operation)(uint32_t, Args...)>
struct Traced<Ordinal, Operation> {
  static int32_t call(uint32_t handle, Args... args) {
    int32_t result = Operation(handle, args...);
    trace(handle, Ordinal, result);
    return result;
  }
};

int32_t traced_store_open(uint32_t *handle) {
  int32_t result = store_open(handle);
  trace(result == RECORD_STORE_OK ? *handle : 0, STORE_OPEN, result);
  return result;
}

// The explicit Fn makes a wrapper whose type differs from the contract's a
// compile error.
template <typename Fn>
record_store_proc exported(Fn *fn) {
  return reinterpret_cast<record_store_proc>(fn);
}

template <uint32_t Ordinal, auto Operation>
constexpr auto traced = &Traced<Ordinal, Operation>::call;

}  // namespace
}  // namespace record_store

extern "C" void record_store_set_tracer(record_store_tracer fn, void *context) {
  record_store::tracer = {fn, context};
}

extern "C" record_store_proc record_store_export(uint32_t ordinal) {
  using namespace record_store;
  switch (ordinal) {
    case STORE_OPEN: return exported<store_open_fn>(traced_store_open);
    case STORE_CLOSE:
      return exported<store_close_fn>(traced<STORE_CLOSE, store_close>);
    case GROUP_NEW:
      return exported<group_new_fn>(traced<GROUP_NEW, group_new>);
    case GROUP_LOOKUP:
      return exported<group_lookup_fn>(traced<GROUP_LOOKUP, group_lookup>);
    case GROUP_SAVE:
      return exported<group_save_fn>(traced<GROUP_SAVE, group_save>);
    case GROUP_CURRENT_ID:
      return exported<group_current_id_fn>(
          traced<GROUP_CURRENT_ID, group_current_id>);
    case GROUP_SET_CODE:
      return exported<group_set_code_fn>(traced<GROUP_SET_CODE, group_set_code>);
    case GROUP_SET_TEXT:
      return exported<group_set_text_fn>(traced<GROUP_SET_TEXT, group_set_text>);
    case ITEM_SET_GROUP:
      return exported<item_set_group_fn>(traced<ITEM_SET_GROUP, item_set_group>);
    case ITEM_SAVE:
      return exported<item_save_fn>(traced<ITEM_SAVE, item_save>);
    case ITEM_SET_TEXT:
      return exported<item_set_text_fn>(traced<ITEM_SET_TEXT, item_set_text>);
    case ITEM_SET_VALUE:
      return exported<item_set_value_fn>(traced<ITEM_SET_VALUE, item_set_value>);
    case ITEM_LOOKUP:
      return exported<item_lookup_fn>(traced<ITEM_LOOKUP, item_lookup>);
    case ITEM_SET_NUMBER:
      return exported<item_set_number_fn>(
          traced<ITEM_SET_NUMBER, item_set_number>);
    default: return nullptr;
  }
}
