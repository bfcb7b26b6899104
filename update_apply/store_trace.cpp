#include "store_trace.h"

bool is_failure(const StoreCall &call) {
  if (call.ordinal == GROUP_LOOKUP || call.ordinal == ITEM_LOOKUP)
    return call.result < 0;
  return call.result != 0;
}

StoreTrace::~StoreTrace() {
  if (set_tracer_ != nullptr) set_tracer_(nullptr, nullptr);
}

bool StoreTrace::attach(const StoreHostFunctions &store) {
  if (store.set_tracer == nullptr) return false;
  set_tracer_ = store.set_tracer;
  calls_.reserve(32);
  set_tracer_(&StoreTrace::receive, this);
  return true;
}

void StoreTrace::receive(void *context, uint32_t handle, uint32_t ordinal,
                         int32_t result) noexcept {
  auto *trace = static_cast<StoreTrace *>(context);
  if (ordinal == STORE_OPEN && result == 0) trace->session_ = handle;
  // Nothing may be thrown back into the store.
  try {
    trace->calls_.push_back({ordinal, result});
  } catch (...) {
    trace->lost_ = true;
  }
}
