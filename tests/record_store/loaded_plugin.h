// The real plug-in, loaded as a host loads it, applying whole scripts to
// this store.  Each apply() is a fresh load, so the plug-in's memory starts
// at zero, as in a new host process.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace store_test {

struct Applied {
  int32_t opened;  // update_open's result: 1 when the store opened
  // What the store reported through its tracer, one entry per operation.
  std::vector<std::pair<uint32_t, int32_t>> calls;
};

// Applies the lines to the store RECORD_STORE names: update_open, each line
// with update_run, update_close.
Applied apply(const std::vector<std::string> &lines);

// How many of the calls were this operation with this result.
size_t count_calls(const Applied &applied, uint32_t ordinal, int32_t result);

}  // namespace store_test
