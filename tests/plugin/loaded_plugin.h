// The plug-in as a host sees it: the real plug-in library, loaded with the
// platform's loader (dlopen, or LoadLibrary on Windows), bound here to the
// recording store.  Each LoadedPlugin is a fresh load, so the module's state
// starts at zero; only one may exist at a time.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "recording_store.h"
#include "update_plugin.h"

class LoadedPlugin {
 public:
  LoadedPlugin() {
    recording::reset();
    // A second LoadedPlugin alive at the same time would share the first
    // one's module state instead of starting from zero.
    if (loaded_already()) throw std::logic_error("the plug-in is loaded already");
    load();
    open_ = bind<update_open_fn>("update_open");
    run_ = bind<update_run_fn>("update_run");
    close_ = bind<update_close_fn>("update_close");
  }
  ~LoadedPlugin() { unload(); }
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
#ifdef _WIN32
  // update_plugin.dll beside the test program, by full path, where the
  // recording store stands beside it as record_store.dll.
  static std::wstring path() {
    wchar_t program[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, program, MAX_PATH);
    if (n == 0 || n == MAX_PATH) throw std::runtime_error("test program path");
    std::wstring folder(program, n);
    return folder.substr(0, folder.find_last_of(L"\\/") + 1) + L"update_plugin.dll";
  }
  static bool loaded_already() { return GetModuleHandleW(path().c_str()) != nullptr; }
  void load() {
    handle_ = LoadLibraryW(path().c_str());
    if (handle_ == nullptr)
      throw std::runtime_error("LoadLibrary failed: " + std::to_string(GetLastError()));
  }
  void unload() { FreeLibrary(handle_); }
  void *symbol(const char *name) {
    return reinterpret_cast<void *>(GetProcAddress(handle_, name));
  }
  HMODULE handle_;
#else
  static bool loaded_already() {
    void *already = dlopen(UPDATE_PLUGIN_PATH, RTLD_NOW | RTLD_NOLOAD);
    if (already != nullptr) dlclose(already);
    return already != nullptr;
  }
  void load() {
    handle_ = dlopen(UPDATE_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) throw std::runtime_error(dlerror());
  }
  void unload() { dlclose(handle_); }
  void *symbol(const char *name) { return dlsym(handle_, name); }
  void *handle_;
#endif

  template <typename Fn>
  Fn *bind(const char *name) {
    void *found = symbol(name);
    if (found == nullptr) throw std::runtime_error(name);
    return reinterpret_cast<Fn *>(found);
  }

  update_open_fn *open_;
  update_run_fn *run_;
  update_close_fn *close_;
};
