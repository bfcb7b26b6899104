#include "plugin_entry_points.h"

#include <dlfcn.h>

PluginEntryPoints::PluginEntryPoints(const std::string &path) {
  dlerror();
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char *reason = dlerror();
    throw PluginLoadError("cannot load the plug-in: " +
                          std::string(reason ? reason : path));
  }
  open_ = function<int32_t(int32_t)>("update_open");
  run_ = function<int32_t(const char *)>("update_run");
  close_ = function<int32_t()>("update_close");
  const char *missing = open_ == nullptr    ? "update_open"
                        : run_ == nullptr   ? "update_run"
                        : close_ == nullptr ? "update_close"
                                            : nullptr;
  if (missing != nullptr) {
    dlclose(handle_);
    throw PluginLoadError(path + ": not an update plug-in: it has no " +
                          missing);
  }
}

PluginEntryPoints::~PluginEntryPoints() { dlclose(handle_); }

void *PluginEntryPoints::symbol(const char *name) const {
  return dlsym(handle_, name);
}
