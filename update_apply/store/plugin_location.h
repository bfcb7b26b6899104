// Where update-apply finds the plug-in when not told: beside itself, at the
// place the installed layout puts it (bin/update-apply and
// lib/libupdate_plugin.so, or whatever the build chose for those folders).
// The build tree has the same layout, so this works there too.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "diagnostics.h"
#include "plugin_library.h"

// The plug-in beside the running executable.  When the executable's own
// path cannot be read, the bare library name, which leaves the search to
// the dynamic loader.
std::string default_plugin_path();

// Loads the plug-in at the chosen path, or the default one.  Null, with the
// reason reported, when it cannot be loaded.
std::unique_ptr<PluginLibrary> load_plugin(
    const std::optional<std::string> &chosen, Diagnostics &diagnostics);
