// The plug-in as a host sees it: the real libupdate_plugin.so, loaded with
// the dynamic loader, bound here to the recording store.  Each LoadedPlugin
// is a fresh load, so the module's state starts at zero; only one may
// exist at a time.
#pragma once

#include <dlfcn.h>

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "plugin_entry_points.h"
#include "recording_store.h"

class LoadedPlugin {
 public:
  LoadedPlugin() : entry_points_((refuse_second_load(), UPDATE_PLUGIN_PATH)) {}
  LoadedPlugin(const LoadedPlugin &) = delete;
  LoadedPlugin &operator=(const LoadedPlugin &) = delete;

  int32_t open() { return entry_points_.open(); }
  int32_t run(const char *line) { return entry_points_.run(line); }
  int32_t close() { return entry_points_.close(); }

  // Runs each line and returns the store calls they made, forgetting
  // earlier calls.
  std::vector<std::string> calls_of(std::initializer_list<const char *> lines) {
    recording::reset_calls();
    for (const char *line : lines) run(line);
    return recording::calls();
  }

 private:
  // A second LoadedPlugin alive at the same time would share the first
  // one's module state instead of starting from zero.
  static void refuse_second_load() {
    recording::reset();
    if (void *already = dlopen(UPDATE_PLUGIN_PATH, RTLD_NOW | RTLD_NOLOAD)) {
      dlclose(already);
      throw std::logic_error("the plug-in is loaded already");
    }
  }

  PluginEntryPoints entry_points_;
};
