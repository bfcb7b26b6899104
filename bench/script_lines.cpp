/*
 * Flattens a generated script into one block of zero-terminated lines, built once and shared by
 * the benchmarks that walk it and by their throughput totals.
 */
#include "script_lines.h"

namespace bench {

ScriptLines::ScriptLines(ScriptShape shape) {
  std::vector<std::string> lines = update_script_lines(shape);
  // bytes_ leaves out the added terminators, so the reserve counts those separately.
  for (const std::string &line : lines) bytes_ += line.size();
  text_.reserve(bytes_ + lines.size());
  std::vector<size_t> starts;
  for (const std::string &line : lines) {
    starts.push_back(text_.size());
    text_ += line;
    text_ += '\0';
  }
  // Pointers wait until text_ is complete, because an append that reallocates would leave earlier
  // ones dangling.
  for (size_t start : starts) lines_.push_back(text_.data() + start);
}

const ScriptLines &benchmark_script() {
  static const ScriptLines lines({10, 1000});
  return lines;
}

void count_lines(benchmark::State &state) {
  int64_t passes = static_cast<int64_t>(state.iterations());
  int64_t lines = static_cast<int64_t>(benchmark_script().lines().size());
  state.SetItemsProcessed(passes * lines);
  state.SetBytesProcessed(passes * benchmark_script().bytes());
}

}  // namespace bench
