// The real librecord_store.so alone, through its ordinals, against a fresh
// file.  StoreAddItems: additions in one session, to groups it added itself,
// as when a script is loaded into a new store; the commit at the end is not
// timed.  StoreFindItems: lookups, in order, of items that an earlier session
// added, as when a script is applied again.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include "pieces.h"
#include "record_store.h"

namespace {

record_store_operations store;
bool store_bound;

}  // namespace

void load_real_store() {
  void *handle = dlopen(RECORD_STORE_PATH, RTLD_NOW | RTLD_LOCAL);
  auto store_export = handle ? reinterpret_cast<record_store_proc (*)(uint32_t)>(
                                   dlsym(handle, "record_store_export"))
                             : nullptr;
  if (!store_export) return;
  store_bound = record_store_bind(&store, store_export) == 1;
}

namespace {

// A store file in a fresh temporary folder, removed with the folder.
class TempStoreFile {
 public:
  TempStoreFile() {
    std::string pattern = (std::filesystem::temp_directory_path() / "bench_store_XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    setenv("RECORD_STORE", (dir_ / "records.db").c_str(), 1);
  }
  ~TempStoreFile() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

 private:
  std::filesystem::path dir_;
};

constexpr int kItemsPerGroup = 1000;

// Fixed-width fields, as the plug-in hands them over.
struct Fields {
  char code[RECORD_STORE_CODE_WIDTH];
  char text[RECORD_STORE_TEXT_WIDTH];
  int32_t values[RECORD_STORE_VALUE_COUNT] = {0x1F, 12, -3};

  explicit Fields(int group) {
    std::snprintf(text, sizeof text, "%-*s", RECORD_STORE_TEXT_WIDTH - 1,
                  "Relief valve, brass, 12 mm, rev. B");
    text[RECORD_STORE_TEXT_WIDTH - 1] = ' ';
    char digits[RECORD_STORE_CODE_WIDTH + 1];
    std::snprintf(digits, sizeof digits, "S%-7d", group);
    std::memcpy(code, digits, RECORD_STORE_CODE_WIDTH);
  }
};

// ADD_GROUP's calls for a group the store does not have.
uint32_t add_group(uint32_t handle, int group) {
  Fields fields(group);
  uint32_t id = 0;
  if (store.group_lookup(handle, fields.code) != 0) {
    store.group_new(handle);
    store.group_set_code(handle, fields.code);
    store.group_set_text(handle, fields.text);
    store.group_save(handle);
  }
  store.group_current_id(handle, &id);
  return id;
}

// ADD_ITEM's calls; returns whether the item was added.
bool add_item(uint32_t handle, uint32_t group, int32_t number, const Fields &fields) {
  if (store.item_lookup(handle, group, number) == 0) return false;
  store.item_set_group(handle, group);
  store.item_set_number(handle, number);
  store.item_set_text(handle, fields.text);
  store.item_set_value(handle, 6, fields.values);
  store.item_save(handle);
  return true;
}

void StoreAddItems(benchmark::State &state) {
  if (!store_bound) return state.SkipWithError("the real store lacks operations");
  TempStoreFile file;
  uint32_t handle;
  if (store.store_open(&handle) != 0) return state.SkipWithError("store_open failed");
  Fields fields(0);
  uint32_t group = 0;
  int64_t added = 0;
  for (auto _ : state) {
    int32_t number = static_cast<int32_t>(added % kItemsPerGroup);
    if (number == 0) group = add_group(handle, static_cast<int>(added / kItemsPerGroup));
    if (!add_item(handle, group, number, fields)) return state.SkipWithError("an item was not added");
    added++;
  }
  store.store_close(handle);
  state.SetItemsProcessed(added);
}
BENCHMARK(StoreAddItems);

void StoreFindItems(benchmark::State &state) {
  if (!store_bound) return state.SkipWithError("the real store lacks operations");
  constexpr int kGroups = 20;
  TempStoreFile file;
  uint32_t handle;
  if (store.store_open(&handle) != 0) return state.SkipWithError("store_open failed");
  Fields fields(0);
  for (int g = 0; g < kGroups; g++) {
    uint32_t group = add_group(handle, g);
    for (int32_t number = 0; number < kItemsPerGroup; number++) add_item(handle, group, number, fields);
  }
  store.store_close(handle);

  if (store.store_open(&handle) != 0) return state.SkipWithError("store_open failed");
  int64_t found = 0;
  uint32_t group = 0;
  for (auto _ : state) {
    int64_t at = found % (kGroups * kItemsPerGroup);
    int32_t number = static_cast<int32_t>(at % kItemsPerGroup);
    if (number == 0) group = add_group(handle, static_cast<int>(at / kItemsPerGroup));
    if (add_item(handle, group, number, fields)) return state.SkipWithError("a present item was added again");
    found++;
  }
  store.store_close(handle);
  state.SetItemsProcessed(found);
}
BENCHMARK(StoreFindItems);

}  // namespace
