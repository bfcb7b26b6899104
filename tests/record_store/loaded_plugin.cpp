/*
 * Loads the plug-in, lets it apply a script line by line, and gathers what the store reports
 * meanwhile through the tracer. A plug-in that cannot be loaded fails the running test, and the
 * caller gets opened 0 and no calls.
 */
#include "loaded_plugin.h"

#include <gtest/gtest.h>

#include "plugin_entry_points.h"
#include "record_store_host.h"

namespace store_test {
namespace {

void record_call(void *context, uint32_t, uint32_t ordinal, int32_t result) {
  static_cast<Applied *>(context)->calls.emplace_back(ordinal, result);
}

}  // namespace

Applied apply(const std::vector<std::string> &lines) {
  Applied applied{0, {}};
  try {
    PluginEntryPoints plugin(UPDATE_PLUGIN_PATH);
    record_store_set_tracer(record_call, &applied);
    applied.opened = plugin.open();
    for (const std::string &line : lines) plugin.run(line.c_str());
    plugin.close();
    // The tracer holds a pointer to the local result, so it is taken off before returning.
    record_store_set_tracer(nullptr, nullptr);
  } catch (const PluginLoadError &e) {
    ADD_FAILURE() << e.what();
  }
  return applied;
}

size_t count_calls(const Applied &applied, uint32_t ordinal, int32_t result) {
  size_t count = 0;
  for (const auto &[o, r] : applied.calls) count += o == ordinal && r == result;
  return count;
}

}  // namespace store_test
