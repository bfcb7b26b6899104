#include "loaded_plugin.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "record_store_host.h"

namespace store_test {
namespace {

void record_call(void *context, uint32_t, uint32_t ordinal, int32_t result) {
  static_cast<Applied *>(context)->calls.emplace_back(ordinal, result);
}

template <typename Fn>
Fn *entry(void *plugin, const char *name) {
  void *symbol = dlsym(plugin, name);
  EXPECT_NE(symbol, nullptr) << name;
  return reinterpret_cast<Fn *>(symbol);
}

}  // namespace

Applied apply(const std::vector<std::string> &lines) {
  Applied applied{0, {}};
  void *plugin = dlopen(UPDATE_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
  if (plugin == nullptr) {
    ADD_FAILURE() << dlerror();
    return applied;
  }
  auto *open = entry<int32_t(int32_t)>(plugin, "update_open");
  auto *run = entry<int32_t(const char *)>(plugin, "update_run");
  auto *close = entry<int32_t()>(plugin, "update_close");
  if (open != nullptr && run != nullptr && close != nullptr) {
    record_store_set_tracer(record_call, &applied);
    applied.opened = open(0);
    for (const std::string &line : lines) run(line.c_str());
    close();
    record_store_set_tracer(nullptr, nullptr);
  }
  dlclose(plugin);
  return applied;
}

size_t count_calls(const Applied &applied, uint32_t ordinal, int32_t result) {
  size_t count = 0;
  for (const auto &[o, r] : applied.calls) count += o == ordinal && r == result;
  return count;
}

}  // namespace store_test
