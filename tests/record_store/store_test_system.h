// What store_test_support.cpp needs of the platform, beside what
// store_test_support.h declares.
#pragma once

#include <cstdint>

#include "record_store.h"

namespace store_test {

// The store's operation with this ordinal, found as the plug-in finds it.
record_store_proc store_operation(uint32_t ordinal);

int process_id();

}  // namespace store_test
