#include "plugin_location.h"

#include <unistd.h>

#include <vector>

#ifndef UPDATE_APPLY_PLUGIN_FROM_BINDIR
#error "UPDATE_APPLY_PLUGIN_FROM_BINDIR must be defined by the build"
#endif

namespace {

std::string own_directory() {
  std::vector<char> buffer(4096);
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return "";
    if (static_cast<size_t>(n) < buffer.size()) {
      std::string path(buffer.data(), static_cast<size_t>(n));
      size_t slash = path.rfind('/');
      return slash == 0 ? "/" : path.substr(0, slash);
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

std::string default_plugin_path() {
  std::string relative = UPDATE_APPLY_PLUGIN_FROM_BINDIR;
  std::string directory = own_directory();
  if (directory.empty()) return relative.substr(relative.rfind('/') + 1);
  return directory + "/" + relative;
}

std::string as_file_path(const std::string &path) {
  return path.find('/') == std::string::npos ? "./" + path : path;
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
