// The host's tracer (record_store_set_tracer), told of every operation.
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

}  // namespace record_store
