// Loads the plug-in as a host would and prints the path of the record store
// library that the loader bound it to.
#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <cstring>

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: which_store PLUGIN EXPECTED_STORE_DIR\n");
    return 2;
  }
  void *plugin = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (plugin == nullptr) {
    std::fprintf(stderr, "%s\n", dlerror());
    return 1;
  }
  void *lookup = dlsym(plugin, "record_store_export");
  Dl_info info;
  if (lookup == nullptr || dladdr(lookup, &info) == 0) {
    std::fprintf(stderr, "no record_store_export reached through the plug-in\n");
    return 1;
  }
  std::printf("%s\n", info.dli_fname);
  size_t n = std::strlen(argv[2]);
  bool in_dir = std::strncmp(info.dli_fname, argv[2], n) == 0 &&
                std::strcmp(info.dli_fname + n, "/librecord_store.so") == 0;
  return in_dir ? 0 : 1;
}
