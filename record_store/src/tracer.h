// The host's tracers: record_store_set_tracer, told of every operation,
// record_store_set_saved_item_tracer, shown every item saved, and
// record_store_set_found_tracer, shown every record a lookup finds.
#pragma once

#include <cstdint>

#include "record_store_host.h"

namespace record_store {

struct Tracer {
  record_store_tracer fn;
  void *context;
};

extern Tracer tracer;

inline void trace(uint32_t handle, uint32_t ordinal, int32_t result) {
  if (tracer.fn != nullptr) tracer.fn(tracer.context, handle, ordinal, result);
}

struct SavedItemTracer {
  record_store_saved_item_tracer fn;
  void *context;
};

extern SavedItemTracer saved_item_tracer;

struct FoundTracer {
  record_store_found_tracer fn;
  void *context;
};

extern FoundTracer found_tracer;

}  // namespace record_store
