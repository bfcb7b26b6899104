/*
 * Turns the build's relative plug-in path into one beside the program, and turns a failed load
 * into a reported error and null.
 */
#include "plugin_location.h"

#include "system/program_location.h"

#ifndef UPDATE_APPLY_PLUGIN_FROM_BINDIR
#error "UPDATE_APPLY_PLUGIN_FROM_BINDIR must be defined by the build"
#endif

std::string default_plugin_path() {
  std::string relative = UPDATE_APPLY_PLUGIN_FROM_BINDIR;
  std::string path = beside_this_program(relative);
  // "../lib/x.so" gives "x.so"; without a slash, rfind() gives npos, and adding 1 wraps to 0,
  // keeping the whole string.
  return path.empty() ? relative.substr(relative.rfind('/') + 1) : path;
}

std::unique_ptr<PluginLibrary> load_plugin(
    const std::optional<std::string> &chosen, Diagnostics &diagnostics) {
  try {
    return std::make_unique<PluginLibrary>(chosen ? as_file_path(*chosen)
                                                  : default_plugin_path());
  } catch (const PluginLoadError &e) {
    diagnostics.error("", e.what());
    return nullptr;
  }
}
