/*
 * Registers static callbacks with the store, with this object as their context, and keeps what
 * they report until clear(). The session's handle outlasts clear(), because later reports are
 * matched against it.
 */
#include "store_trace.h"

StoreTrace::~StoreTrace() {
  // The store holds a pointer to this object, so each tracer that was set must be removed before
  // the object goes.
  if (set_tracer_ != nullptr) set_tracer_(nullptr, nullptr);
  if (set_saved_item_tracer_ != nullptr) set_saved_item_tracer_(nullptr, nullptr);
  if (set_found_tracer_ != nullptr) set_found_tracer_(nullptr, nullptr);
}

bool StoreTrace::attach(const StoreHostFunctions &store, bool with_found) {
  if (store.set_tracer == nullptr) return false;
  set_tracer_ = store.set_tracer;
  set_tracer_(&StoreTrace::receive, this);
  set_saved_item_tracer_ = store.set_saved_item_tracer;
  if (set_saved_item_tracer_ != nullptr)
    set_saved_item_tracer_(&StoreTrace::receive_saved, this);
  // Left null when not asked for, which makes shows_found() false.
  set_found_tracer_ = with_found ? store.set_found_tracer : nullptr;
  if (set_found_tracer_ != nullptr)
    set_found_tracer_(&StoreTrace::receive_found, this);
  return true;
}

void StoreTrace::receive(void *context, uint32_t handle, uint32_t ordinal,
                         int32_t result) noexcept {
  auto *trace = static_cast<StoreTrace *>(context);
  // Only a successful open names the session; a later one replaces it.
  if (ordinal == RECORD_STORE_STORE_OPEN && result == 0) trace->session_ = handle;
  if (ordinal == RECORD_STORE_STORE_CLOSE) trace->close_result_ = result;
  trace->calls_.add({ordinal, result});
}

void StoreTrace::receive_saved(void *context, uint32_t handle,
                               const record_store_item *item) noexcept {
  auto *trace = static_cast<StoreTrace *>(context);
  // Before any open session_ is empty and equals no handle. The last item saved wins.
  if (trace->session_ == handle) trace->saved_item_ = *item;
}

void StoreTrace::receive_found(void *context, uint32_t handle,
                               const record_store_group *group,
                               const record_store_item *item) noexcept {
  auto *trace = static_cast<StoreTrace *>(context);
  if (trace->session_ != handle) return;
  // Either pointer may be null, and then the earlier find is kept.
  if (group != nullptr) trace->found_group_ = *group;
  if (item != nullptr) trace->found_item_ = *item;
}
