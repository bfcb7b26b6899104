// The fourteen operations as this store implements them, before tracing.
// Their types are the contract's; record_store_export() hands them out.
#pragma once

#include "record_store.h"

namespace record_store {

#define RECORD_STORE_DECLARE_(ordinal, E, name, params, args) \
  record_store_##name##_fn name;
RECORD_STORE_OPERATIONS(RECORD_STORE_DECLARE_)
#undef RECORD_STORE_DECLARE_

}  // namespace record_store
