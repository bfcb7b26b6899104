// What the store reports through its tracers: each of the fourteen
// operations as it returns, with its ordinal and result, each item it
// saves, as it keeps it, and, when asked, each record a lookup finds.  The host learns from these, and only from these,
// what a script line did.
#pragma once

#include <cstdint>
#include <optional>

#include "plugin_library.h"

struct StoreCall {
  uint32_t ordinal;
  int32_t result;
};

// Whether a call's result reports a failure.  The two lookups answer a
// question with 0 or a positive result and fail with a negative one; every
// other operation fails with any result but 0.
inline bool is_failure(const StoreCall &call) {
  if (call.ordinal == RECORD_STORE_GROUP_LOOKUP || call.ordinal == RECORD_STORE_ITEM_LOOKUP)
    return call.result < 0;
  return call.result != 0;
}

// The calls of one script line, kept as what judging the line asks of them
// (see line_outcome.h) rather than as a list: taking a call costs a few bit
// operations and never allocates.
class CallSummary {
 public:
  void add(const StoreCall &call) {
    any_ = true;
    (call.result == 0 ? answered_zero_ : answered_nonzero_) |=
        bit(call.ordinal);
    if (!failure_ && is_failure(call)) failure_ = call;
  }
  void clear() {
    answered_zero_ = answered_nonzero_ = 0;
    any_ = false;
    failure_.reset();
  }

  // Whether there was any call at all, of whatever ordinal.
  bool empty() const { return !any_; }
  // Whether an operation of the contract was called.
  bool called(uint32_t ordinal) const {
    return ((answered_zero_ | answered_nonzero_) & bit(ordinal)) != 0;
  }
  // Whether some call of it returned 0, or something else.
  bool answered_zero(uint32_t ordinal) const {
    return (answered_zero_ & bit(ordinal)) != 0;
  }
  bool answered_nonzero(uint32_t ordinal) const {
    return (answered_nonzero_ & bit(ordinal)) != 0;
  }
  // The first call that failed (see is_failure), if one did.
  const std::optional<StoreCall> &first_failure() const { return failure_; }

 private:
  // The contract's ordinals are all below 64; others count only as calls.
  static uint64_t bit(uint32_t ordinal) {
    return ordinal < 64 ? uint64_t{1} << ordinal : 0;
  }

  uint64_t answered_zero_ = 0;
  uint64_t answered_nonzero_ = 0;
  bool any_ = false;
  std::optional<StoreCall> failure_;
};

class StoreTrace {
 public:
  StoreTrace() = default;
  ~StoreTrace();
  StoreTrace(const StoreTrace &) = delete;
  StoreTrace &operator=(const StoreTrace &) = delete;

  // Starts taking the store's reports; false when the store has no tracer.
  // with_found: also take the records lookups find, when the store shows
  // them.
  bool attach(const StoreHostFunctions &store, bool with_found);

  // Whether the store shows the items it saves, and the records lookups
  // find (when asked to).
  bool shows_saved() const { return set_saved_item_tracer_ != nullptr; }
  bool shows_found() const { return set_found_tracer_ != nullptr; }

  // The calls since the last clear().
  const CallSummary &calls() const { return calls_; }
  void clear() {
    calls_.clear();
    close_result_.reset();
    saved_item_.reset();
    found_group_.reset();
    found_item_.reset();
  }

  // The item the session saved since the last clear(), if the store shows
  // saved items and one was saved.
  const std::optional<record_store_item> &saved_item() const {
    return saved_item_;
  }

  // The group or item a lookup of the session found since the last
  // clear(), if the store shows found records and one was found.
  const std::optional<record_store_group> &found_group() const {
    return found_group_;
  }
  const std::optional<record_store_item> &found_item() const {
    return found_item_;
  }

  // The handle of the session that store_open opened, once it has.
  std::optional<uint32_t> session() const { return session_; }
  // The result of the last store_close since the last clear(), if any.
  std::optional<int32_t> close_result() const { return close_result_; }

 private:
  static void receive(void *context, uint32_t handle, uint32_t ordinal,
                      int32_t result) noexcept;
  static void receive_saved(void *context, uint32_t handle,
                            const record_store_item *item) noexcept;
  static void receive_found(void *context, uint32_t handle,
                            const record_store_group *group,
                            const record_store_item *item) noexcept;

  decltype(StoreHostFunctions::set_tracer) set_tracer_ = nullptr;
  decltype(StoreHostFunctions::set_saved_item_tracer) set_saved_item_tracer_ =
      nullptr;
  decltype(StoreHostFunctions::set_found_tracer) set_found_tracer_ = nullptr;
  std::optional<record_store_item> saved_item_;
  std::optional<record_store_group> found_group_;
  std::optional<record_store_item> found_item_;
  CallSummary calls_;
  std::optional<uint32_t> session_;
  std::optional<int32_t> close_result_;
};
