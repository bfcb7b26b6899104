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

#include "recording_store.h"

class LoadedPlugin {
 public:
  LoadedPlugin() {
    recording::reset();
    // A second LoadedPlugin alive at the same time would share the first
    // one's module state instead of starting from zero.
    if (void *already = dlopen(UPDATE_PLUGIN_PATH, RTLD_NOW | RTLD_NOLOAD)) {
      dlclose(already);
      throw std::logic_error("the plug-in is loaded already");
    }
    handle_ = dlopen(UPDATE_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) throw std::runtime_error(dlerror());
    open_ = bind<int32_t(int32_t)>("update_open");
    run_ = bind<int32_t(const char *)>("update_run");
    close_ = bind<int32_t()>("update_close");
  }
  ~LoadedPlugin() { dlclose(handle_); }
  LoadedPlugin(const LoadedPlugin &) = delete;
  LoadedPlugin &operator=(const LoadedPlugin &) = delete;

  int32_t open() { return open_(0); }
  int32_t run(const char *line) { return run_(line); }
  int32_t close() { return close_(); }

  // Runs each line and returns the store calls they made, forgetting
  // earlier calls.
  std::vector<std::string> calls_of(std::initializer_list<const char *> lines) {
    recording::reset_calls();
    for (const char *line : lines) run(line);
    return recording::calls();
  }

 private:
  template <typename Fn>
  Fn *bind(const char *name) {
    void *symbol = dlsym(handle_, name);
    if (symbol == nullptr) throw std::runtime_error(name);
    return reinterpret_cast<Fn *>(symbol);
  }

  void *handle_;
  int32_t (*open_)(int32_t);
  int32_t (*run_)(const char *);
  int32_t (*close_)();
};
