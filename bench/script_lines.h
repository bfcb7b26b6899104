// The lines of a generated benchmark script, held in memory for the
// benchmarks of the pieces.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench_records.h"

namespace bench {

// Each line zero-terminated, one after another in one block.
class ScriptLines {
 public:
  explicit ScriptLines(ScriptShape shape);
  const std::vector<const char *> &lines() const { return lines_; }
  int64_t bytes() const { return static_cast<int64_t>(bytes_); }

 private:
  std::string text_;
  std::vector<const char *> lines_;
  size_t bytes_ = 0;
};

// The lines of a 10-group script; built on the first call.
const ScriptLines &benchmark_script();

// Reports lines and bytes per second for a benchmark whose every iteration
// went once over benchmark_script().
void count_lines(benchmark::State &state);

}  // namespace bench
