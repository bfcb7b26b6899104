// BytePass: one plain byte-by-byte pass over the lines, the floor that any
// handling of them stands on.  Scanner: the keyword reader and the field
// scanner cutting the same lines into the fields the plug-in reads, with its
// capacities, padding and number conversions.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "field_scanner.h"
#include "keyword_reader.h"
#include "number_field.h"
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

// The reads and conversions the plug-in makes for a line that it applies in
// full (plugin/add_group.c, add_item.c), without the store calls.
void scan_line(const char *line, char *field, int32_t *values) {
  script_keyword keyword;
  const char *cursor = read_keyword(line, field, &keyword);
  auto read_number = [&](size_t capacity, auto convert) {
    size_t taken;
    cursor = read_token_counted(cursor, field, capacity, &taken);
    int32_t value = 0;
    convert(field, std::min(taken, capacity), &value);
    return value;
  };
  if (keyword == SCRIPT_KEYWORD_ADD_GROUP) {
    cursor = read_quoted_padded(cursor, field, RECORD_STORE_CODE_WIDTH);
    read_quoted_padded(cursor, field, RECORD_STORE_TEXT_WIDTH);
  } else if (keyword == SCRIPT_KEYWORD_ADD_ITEM) {
    values[0] = read_number(RECORD_STORE_NUMBER_FIELD_WIDTH, convert_decimal);
    cursor = read_quoted_padded(cursor, field, RECORD_STORE_TEXT_WIDTH);
    int32_t type = read_number(RECORD_STORE_TYPE_FIELD_WIDTH, convert_decimal);
    auto convert = record_store_values_are_hex(type) ? convert_hex : convert_decimal;
    for (int slot = 0; slot < record_store_value_fields(type); slot++)
      values[slot] = read_number(RECORD_STORE_VALUE_FIELD_WIDTH, convert);
  }
}

void Scanner(benchmark::State &state) {
  char field[200] = {0};
  int32_t values[RECORD_STORE_VALUE_COUNT] = {0};
  for (auto _ : state) {
    for (const char *line : bench::benchmark_script().lines())
      scan_line(line, field, values);
    benchmark::DoNotOptimize(field);
    benchmark::DoNotOptimize(values);
  }
  bench::count_lines(state);
}
BENCHMARK(Scanner);

}  // namespace
