// PluginOverNullStore: the real libupdate_plugin.so, loaded with dlopen and
// bound to a store that does nothing, applying the lines: the plug-in's own
// ceiling.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdint>
#include <filesystem>
#include <system_error>

#include "pieces.h"
#include "script_lines.h"

namespace {

struct Plugin {
  int32_t (*open)(int32_t);
  int32_t (*run)(const char *);
  int32_t (*close)();
};
Plugin plugin;

}  // namespace

const char *load_plugin_over_null_store() {
  if (!dlopen(NULL_STORE_PATH, RTLD_NOW | RTLD_LOCAL)) return dlerror();
  void *handle = dlopen(UPDATE_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
  if (!handle) return dlerror();
  Dl_info bound;
  std::error_code error;
  void *lookup = dlsym(handle, "record_store_export");
  if (!lookup || !dladdr(lookup, &bound) ||
      !std::filesystem::equivalent(bound.dli_fname, NULL_STORE_PATH, error))
    return "the plug-in is not bound to the null store";
  plugin.open = reinterpret_cast<int32_t (*)(int32_t)>(dlsym(handle, "update_open"));
  plugin.run = reinterpret_cast<int32_t (*)(const char *)>(dlsym(handle, "update_run"));
  plugin.close = reinterpret_cast<int32_t (*)()>(dlsym(handle, "update_close"));
  if (!plugin.open || !plugin.run || !plugin.close) return "the plug-in lacks an entry point";
  if (plugin.open(0) != 1) return "update_open failed over the null store";
  return nullptr;
}

void close_plugin() { plugin.close(); }

namespace {

void PluginOverNullStore(benchmark::State &state) {
  for (auto _ : state)
    for (const char *line : bench::benchmark_script().lines()) plugin.run(line);
  bench::count_lines(state);
}
BENCHMARK(PluginOverNullStore);

}  // namespace
