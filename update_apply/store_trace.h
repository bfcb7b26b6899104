// What the store reports through its tracer: each of the fourteen
// operations as it returns, with its ordinal and result.  The host learns
// from these, and only from these, what a script line did.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "plugin_library.h"

struct StoreCall {
  uint32_t ordinal;
  int32_t result;
};

// Whether a call's result reports a failure.  The two lookups answer a
// question with 0 or a positive result and fail with a negative one; every
// other operation fails with any result but 0.
bool is_failure(const StoreCall &call);

class StoreTrace {
 public:
  StoreTrace() = default;
  ~StoreTrace();
  StoreTrace(const StoreTrace &) = delete;
  StoreTrace &operator=(const StoreTrace &) = delete;

  // Starts taking the store's reports; false when the store has no tracer.
  bool attach(const StoreHostFunctions &store);

  // The calls since the last clear(), in order.
  const std::vector<StoreCall> &calls() const { return calls_; }
  void clear() { calls_.clear(); }
  // Whether a report could not be kept (out of memory): calls() is then
  // incomplete.
  bool lost() const { return lost_; }

  // The handle of the session that store_open opened, once it has.
  std::optional<uint32_t> session() const { return session_; }

 private:
  static void receive(void *context, uint32_t handle, uint32_t ordinal,
                      int32_t result) noexcept;

  decltype(StoreHostFunctions::set_tracer) set_tracer_ = nullptr;
  std::vector<StoreCall> calls_;
  std::optional<uint32_t> session_;
  bool lost_ = false;
};
