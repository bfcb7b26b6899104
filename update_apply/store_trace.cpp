/*
 * Registers a StoreTrace as the store's tracer, with its own address as the context through which
 * receive finds it again.
 */
#include "store_trace.h"

StoreTrace::~StoreTrace() {
  // The store holds this object's address, so it must let go before the object does; the store's
  // function must still be callable here.
  if (set_tracer_ != nullptr) set_tracer_(nullptr, nullptr);
}

bool StoreTrace::attach(const StoreHostFunctions &store) {
  if (store.set_tracer == nullptr) return false;
  set_tracer_ = store.set_tracer;
  set_tracer_(&StoreTrace::receive, this);
  return true;
}

void StoreTrace::receive(void *context, uint32_t handle, uint32_t ordinal,
                         int32_t result) noexcept {
  auto *trace = static_cast<StoreTrace *>(context);
  if (ordinal == RECORD_STORE_STORE_OPEN && result == 0) trace->session_ = handle;
  if (ordinal == RECORD_STORE_STORE_CLOSE) trace->close_result_ = result;
  trace->calls_.add({ordinal, result});
}
