// BytePass: one plain byte-by-byte pass over the lines, the floor that any
// handling of them stands on.  Scanner: the field scanner cutting the same
// lines into the fields the plug-in reads, padding included.
#include <benchmark/benchmark.h>

#include <cstring>

#include "field_scanner.h"
#include "record_store.h"
#include "script_lines.h"

namespace {

// A function of its own, aligned, so that the baseline's code and where it
// lies stay the same when other code in this file changes.
__attribute__((noinline, aligned(64))) unsigned byte_pass(
    const std::vector<const char *> &lines) {
  unsigned sum = 0;
  for (const char *line : lines)
    for (const char *p = line; *p != '\0'; p++) sum += static_cast<unsigned char>(*p);
  return sum;
}

void BytePass(benchmark::State &state) {
  for (auto _ : state) benchmark::DoNotOptimize(byte_pass(bench::benchmark_script().lines()));
  bench::count_lines(state);
}
BENCHMARK(BytePass);

bool read_some(const char *cursor) {
  return cursor != nullptr && cursor != SCAN_NO_FIELD;
}

// The plug-in's capacities for a keyword and for a number field.
constexpr size_t kKeywordCapacity = 20;
constexpr size_t kNumberCapacity = 10;

// The field reads the plug-in makes for a line that it applies in full.
void scan_line(const char *line, char *field) {
  const char *cursor = read_token(line, field, kKeywordCapacity);
  size_t taken;
  if (std::strcmp(field, "ADD_GROUP") == 0) {
    cursor = read_quoted(cursor, field, RECORD_STORE_CODE_WIDTH);
    pad_field(field, RECORD_STORE_CODE_WIDTH);
    cursor = read_quoted(cursor, field, RECORD_STORE_TEXT_WIDTH);
    pad_field(field, RECORD_STORE_TEXT_WIDTH);
  } else {
    cursor = read_token_counted(cursor, field, kNumberCapacity, &taken);
    cursor = read_quoted(cursor, field, RECORD_STORE_TEXT_WIDTH);
    pad_field(field, RECORD_STORE_TEXT_WIDTH);
    while (read_some(cursor))  // the type, then the values
      cursor = read_token_counted(cursor, field, kNumberCapacity, &taken);
  }
}

void Scanner(benchmark::State &state) {
  char field[200] = {0};
  for (auto _ : state) {
    for (const char *line : bench::benchmark_script().lines()) scan_line(line, field);
    benchmark::DoNotOptimize(field);
  }
  bench::count_lines(state);
}
BENCHMARK(Scanner);

}  // namespace
