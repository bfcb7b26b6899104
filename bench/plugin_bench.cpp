// PluginOverNullStore: the real libupdate_plugin.so, loaded with dlopen and
// bound to a store that does nothing, applying the lines: the plug-in's own
// ceiling.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "pieces.h"
#include "plugin_entry_points.h"
#include "script_lines.h"

namespace {

// Loaded once and kept for the whole benchmark run.
const PluginEntryPoints *plugin = nullptr;

}  // namespace

const char *load_plugin_over_null_store() {
  if (!dlopen(NULL_STORE_PATH, RTLD_NOW | RTLD_LOCAL)) return dlerror();
  try {
    plugin = new PluginEntryPoints(UPDATE_PLUGIN_PATH);
  } catch (const PluginLoadError &e) {
    static std::string reason;
    reason = e.what();
    return reason.c_str();
  }
  Dl_info bound;
  std::error_code error;
  void *lookup = plugin->symbol("record_store_export");
  if (!lookup || !dladdr(lookup, &bound) ||
      !std::filesystem::equivalent(bound.dli_fname, NULL_STORE_PATH, error))
    return "the plug-in is not bound to the null store";
  if (plugin->open() != 1) return "update_open failed over the null store";
  return nullptr;
}

void close_plugin() { plugin->close(); }

namespace {

void PluginOverNullStore(benchmark::State &state) {
  for (auto _ : state)
    for (const char *line : bench::benchmark_script().lines()) plugin->run(line);
  bench::count_lines(state);
}
BENCHMARK(PluginOverNullStore);

}  // namespace
