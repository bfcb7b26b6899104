/*
 * Loads an update plug-in through the platform's loader and looks up its three entry points by
 * name. One set of load(), find() and unload() is compiled per platform, so the class code below
 * is the same on both. The constructor either finishes with all three pointers set or throws
 * PluginLoadError, and the destructor unloads the library.
 */
#include "plugin_entry_points.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

// The platform's loader: the library at path, or null with *reason set.
#ifdef _WIN32
void *load(const std::string &path, std::string *reason) {
  // path is UTF-8, as the rest of the program keeps text.
  int n = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
  // n counts the terminating zero, since the length given is -1; when the conversion fails n is 0
  // and the path stays empty.
  std::wstring wide(n > 0 ? n : 1, L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wide.data(), n);
  HMODULE module = LoadLibraryW(wide.c_str());
  if (module == nullptr)
    *reason = path + ": LoadLibrary failed with error " + std::to_string(GetLastError());
  return reinterpret_cast<void *>(module);
}
void *find(void *handle, const char *name) {
  return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(handle), name));
}
void unload(void *handle) { FreeLibrary(static_cast<HMODULE>(handle)); }
#else
void *load(const std::string &path, std::string *reason) {
  // Clears any earlier error, so that the message read below belongs to this dlopen().
  dlerror();
  void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char *error = dlerror();
    *reason = error ? error : path;
  }
  return handle;
}
void *find(void *handle, const char *name) { return dlsym(handle, name); }
void unload(void *handle) { dlclose(handle); }
#endif

}  // namespace

PluginEntryPoints::PluginEntryPoints(const std::string &path) {
  std::string reason;
  handle_ = load(path, &reason);
  if (handle_ == nullptr) throw PluginLoadError("cannot load the plug-in: " + reason);
  open_ = function<update_open_fn>("update_open");
  run_ = function<update_run_fn>("update_run");
  close_ = function<update_close_fn>("update_close");
  const char *missing = open_ == nullptr    ? "update_open"
                        : run_ == nullptr   ? "update_run"
                        : close_ == nullptr ? "update_close"
                                            : nullptr;
  if (missing != nullptr) {
    // A constructor that throws gets no destructor call, so the library is released here.
    unload(handle_);
    throw PluginLoadError(path + ": not an update plug-in: it has no " +
                          missing);
  }
}

PluginEntryPoints::~PluginEntryPoints() { unload(handle_); }

void *PluginEntryPoints::symbol(const char *name) const { return find(handle_, name); }
