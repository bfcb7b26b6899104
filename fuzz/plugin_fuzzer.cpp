// Fuzzes the plug-in's own code with arbitrary scripts: the input is cut into
// lines and run through update_open, update_run for each line, update_close,
// against the checking store.  After every line:
//   - update_run returned 1 and left the line as it was;
//   - positions 80 to 199 of field_buffer are still zero;
//   - the store calls so far follow the commands' orders (checking_store.h).
// Each line sits in a heap block of exactly its size, so the sanitizer stops
// any read past its terminator.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "checking_store.h"
#include "fuzz_check.h"

extern "C" {
#include "plugin_state.h"
#include "store_binding.h"
#include "update_plugin.h"
}

namespace {

constexpr size_t kZeroFrom = 80;

// Each input starts from the module as the loader leaves it, all zero, so an
// input that fails replays alone the way it ran.
void reset_module() {
  store_handle = 0;
  current_group = 0;
  std::memset(item_values, 0, sizeof item_values);
  std::memset(field_buffer, 0, sizeof field_buffer);
  std::memset(&store, 0, sizeof store);
  store_bound = 0;
}

uint64_t hash_of(const uint8_t *data, size_t size) {  // FNV-1a
  uint64_t h = 0xCBF29CE484222325u;
  for (size_t i = 0; i < size; i++) h = (h ^ data[i]) * 0x100000001B3u;
  return h;
}

// One input in sixteen runs with one operation missing from the store.
uint32_t missing_ordinal_for(uint64_t seed) {
  if (seed % 16 != 0) return 0;
  return record_store_ordinal_at(
      static_cast<int>((seed >> 4) % RECORD_STORE_OPERATION_COUNT));
}

void run_line(const uint8_t *bytes, size_t size) {
  char *line = static_cast<char *>(std::malloc(size + 1));
  std::memcpy(line, bytes, size);
  line[size] = '\0';

  checking_store::begin_line(line, size);
  int32_t result = update_run(line);
  checking_store::end_line();

  FUZZ_CHECK(result == 1, "update_run returned %d", result);
  FUZZ_CHECK(std::memcmp(line, bytes, size) == 0 && line[size] == '\0',
             "update_run wrote into its line");
  for (size_t i = kZeroFrom; i < FIELD_BUFFER_SIZE; i++)
    FUZZ_CHECK(field_buffer[i] == 0, "field_buffer[%zu] is %d after a line", i,
               field_buffer[i]);
  std::free(line);
}

}  // namespace

// Lines end after "\n", as a host reads them.  A zero byte also ends a line,
// since the plug-in could never see past it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  uint64_t seed = hash_of(data, size);
  uint32_t missing = missing_ordinal_for(seed);
  reset_module();
  checking_store::begin_input(seed, missing);

  int32_t opened = update_open(0);
  FUZZ_CHECK(opened == (missing == 0 ? 1 : 0), "update_open returned %d",
             opened);

  size_t start = 0;
  for (size_t i = 0; i < size; i++) {
    if (data[i] == '\n') {
      run_line(data + start, i + 1 - start);
      start = i + 1;
    } else if (data[i] == '\0') {
      run_line(data + start, i - start);
      start = i + 1;
    }
  }
  if (start < size) run_line(data + start, size - start);

  int32_t closed = update_close();
  FUZZ_CHECK(closed == 1, "update_close returned %d", closed);
  checking_store::end_input();
  if (missing != 0)
    FUZZ_CHECK(checking_store::call_count() == 0,
               "%zu store calls with operation %u missing",
               checking_store::call_count(), missing);
  return 0;
}
