// The fourteen operations as this library exports them, each reporting to
// the tracer as it returns: through record_store_export() on ELF, and on
// Windows as functions of their own that record_store.dll exports by
// ordinal.
#include <exception>

#include "operations.h"
#include "record_store_host.h"
#include "session.h"
#include "tracer.h"

namespace record_store {

Tracer tracer;
SavedItemTracer saved_item_tracer;
FoundTracer found_tracer;

namespace {

template <uint32_t Ordinal, auto Operation>
struct Traced;

// Every operation but store_open takes its handle first.  Nothing unwinds
// into the caller, which may be C: an operation that throws fails.
template <uint32_t Ordinal, typename... Args,
          int32_t (RECORD_STORE_CALL *Operation)(uint32_t, Args...)>
struct Traced<Ordinal, Operation> {
  static int32_t RECORD_STORE_CALL call(uint32_t handle, Args... args) {
    int32_t result;
    try {
      result = Operation(handle, args...);
    } catch (const std::exception &error) {
      result = fail_on_exception(handle, error);
    }
    trace(handle, Ordinal, result);
    return result;
  }
};

// store_open has no handle until it succeeds.
template <uint32_t Ordinal, int32_t (RECORD_STORE_CALL *Operation)(uint32_t *)>
struct Traced<Ordinal, Operation> {
  static int32_t RECORD_STORE_CALL call(uint32_t *handle) {
    int32_t result = Operation(handle);
    trace(result == RECORD_STORE_OK ? *handle : 0, Ordinal, result);
    return result;
  }
};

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

extern "C" void record_store_set_saved_item_tracer(
    record_store_saved_item_tracer fn, void *context) {
  record_store::saved_item_tracer = {fn, context};
}

extern "C" void record_store_set_found_tracer(record_store_found_tracer fn,
                                              void *context) {
  record_store::found_tracer = {fn, context};
}

#ifdef _WIN32
#define RECORD_STORE_DLL_EXPORT_(ordinal, E, name, params, args) \
  extern "C" int32_t RECORD_STORE_CALL name params {             \
    return record_store::traced<ordinal, record_store::name> args; \
  }
RECORD_STORE_OPERATIONS(RECORD_STORE_DLL_EXPORT_)
#undef RECORD_STORE_DLL_EXPORT_
#else
extern "C" record_store_proc record_store_export(uint32_t ordinal) {
  using namespace record_store;
  switch (ordinal) {
#define RECORD_STORE_CASE_(ordinal, E, name, params, args) \
  case ordinal:                                             \
    return exported<record_store_##name##_fn>(traced<ordinal, name>);
    RECORD_STORE_OPERATIONS(RECORD_STORE_CASE_)
#undef RECORD_STORE_CASE_
    default: return nullptr;
  }
}
#endif
