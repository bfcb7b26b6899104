// apply_script SCRIPT: applies the script to the store that RECORD_STORE
// names, through update_plugin.dll beside this program, as an installer
// would: exit status 0 when the store opened.
// apply_script --dump: writes every group and item of that store, one a
// line, codes and texts in hexadecimal.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "plugin_entry_points.h"
#include "record_store_host.h"

namespace {

std::string hex(const char *bytes, size_t size) {
  std::string out;
  // Two digits and the terminating null.
  char digits[3];
  for (size_t i = 0; i < size; i++) {
    // Without the cast a byte such as 0xc9 could be negative and widen to ffffffc9, of which the
    // buffer would keep "ff".
    std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(bytes[i]));
    out += digits;
  }
  return out;
}

// sizeof takes the whole field, so the padding is written too.
int print_group(void *, const record_store_group *group) {
  std::printf("group %u %s %s\n", static_cast<unsigned>(group->id),
              hex(group->code, sizeof group->code).c_str(),
              hex(group->text, sizeof group->text).c_str());
  return 0;
}

int print_item(void *, const record_store_item *item) {
  std::printf("item %d %s %d %d %d %d\n", static_cast<int>(item->number),
              hex(item->text, sizeof item->text).c_str(),
              static_cast<int>(item->type), static_cast<int>(item->values[0]),
              static_cast<int>(item->values[1]), static_cast<int>(item->values[2]));
  return 0;
}

int dump() {
  uint32_t handle = 0;
  if (record_store_open_reader(nullptr, &handle) != RECORD_STORE_OK) {
    std::fprintf(stderr, "apply_script: %s\n", record_store_last_error());
    return 1;
  }
  int32_t visited = record_store_visit(handle, print_group, print_item, nullptr);
  // The close operation is fetched from record_store.dll by ordinal; GetModuleHandleW() finds only
  // a module already loaded and does not load one.
  auto found = reinterpret_cast<record_store_proc>(GetProcAddress(
      GetModuleHandleW(L"record_store.dll"), MAKEINTRESOURCEA(RECORD_STORE_STORE_CLOSE)));
  auto close = reinterpret_cast<record_store_store_close_fn *>(found);
  // Closes the reader whether or not the visit ran to its end; the exit status comes from the
  // visit.
  close(handle);
  return visited == 0 ? 0 : 1;
}

int apply(const char *script) {
  // The script is opened before the plug-in, so an unreadable one leaves the store untouched.
  // Binary mode keeps line ends as they are.
  std::ifstream in(script, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "apply_script: cannot read %s\n", script);
    return 1;
  }
  PluginEntryPoints plugin("update_plugin.dll");
  // Here 1 means success, unlike the record_store calls, where 0 does.
  if (plugin.open() != 1) {
    std::fprintf(stderr, "apply_script: the store did not open: %s\n",
                 record_store_last_error());
    return 1;
  }
  for (std::string line; std::getline(in, line);) {
    // getline() removes only the line feed, so a line ending in CR LF would keep its carriage
    // return.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Empty lines are passed on too, and no result is looked at.
    plugin.run(line.c_str());
  }
  plugin.close();
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: apply_script SCRIPT | apply_script --dump\n");
    // Wrong usage gives 2, to tell it from the 1 of a failed run.
    return 2;
  }
  // A plug-in that cannot be loaded throws from within apply(); it ends here as a message and
  // status 1.
  try {
    return std::strcmp(argv[1], "--dump") == 0 ? dump() : apply(argv[1]);
  } catch (const PluginLoadError &e) {
    std::fprintf(stderr, "apply_script: %s\n", e.what());
    return 1;
  }
}
