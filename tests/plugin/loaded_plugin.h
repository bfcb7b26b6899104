// The plug-in as a host sees it: the real plug-in library, loaded with the
// platform's loader, bound here to the recording store.  Each LoadedPlugin
// is a fresh load, so the module's state starts at zero; only one may
// exist at a time.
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

#include "plugin_entry_points.h"
#include "recording_store.h"

class LoadedPlugin {
 public:
  LoadedPlugin() : entry_points_((refuse_second_load(), path())) {}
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
#ifdef _WIN32
  // update_plugin.dll beside the test program, by full path; the build puts
  // the recording store beside it as record_store.dll.
  static std::wstring wide_path() {
    wchar_t program[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, program, MAX_PATH);
    if (n == 0 || n == MAX_PATH) throw std::runtime_error("no path for the test program");
    std::wstring folder(program, n);
    return folder.substr(0, folder.find_last_of(L"\\/") + 1) + L"update_plugin.dll";
  }
  // As UTF-8, which PluginEntryPoints takes.
  static std::string path() {
    std::wstring wide = wide_path();
    int n = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, utf8.data(), n, nullptr, nullptr);
    utf8.resize(n - 1);
    return utf8;
  }
  static bool loaded_already() { return GetModuleHandleW(wide_path().c_str()) != nullptr; }
#else
  static std::string path() { return UPDATE_PLUGIN_PATH; }
  static bool loaded_already() {
    void *already = dlopen(UPDATE_PLUGIN_PATH, RTLD_NOW | RTLD_NOLOAD);
    if (already != nullptr) dlclose(already);
    return already != nullptr;
  }
#endif

  // A second LoadedPlugin alive at the same time would share the first
  // one's module state instead of starting from zero.
  static void refuse_second_load() {
    recording::reset();
    if (loaded_already()) throw std::logic_error("the plug-in is loaded already");
  }

  PluginEntryPoints entry_points_;
};
