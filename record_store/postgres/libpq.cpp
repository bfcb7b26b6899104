/*
 * Opens libpq at run time and fills a table of function pointers, which the rest of the engine
 * calls through. The first call to either public function does the loading, and its outcome, good
 * or bad, is kept for the life of the process.
 */
#include "libpq.h"

#include <dlfcn.h>

namespace record_store::postgres {
namespace {

// The soname of libpq's stable interface, which every libpq since 8.0 has.
constexpr const char *kLibpqName = "libpq.so.5";

struct Loaded {
  Libpq functions{};
  std::string problem;  // empty once loaded
};

Loaded load() {
  Loaded loaded;
  void *library = dlopen(kLibpqName, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char *why = dlerror();
    loaded.problem = std::string("a server store needs libpq, which cannot be "
                                 "loaded: ") +
                     (why != nullptr ? why : kLibpqName);
    return loaded;
  }
// One name gives the field, its type and the symbol looked up, so these cannot drift apart. Only
// the first missing function is reported.
#define RECORD_STORE_LIBPQ_FIND(name)                                      \
  loaded.functions.name =                                                  \
      reinterpret_cast<decltype(&::name)>(dlsym(library, #name));          \
  if (loaded.functions.name == nullptr && loaded.problem.empty())          \
    loaded.problem = std::string("the libpq found (") + kLibpqName +       \
                     ") lacks " #name ", which a server store needs";
  RECORD_STORE_LIBPQ_FUNCTIONS(RECORD_STORE_LIBPQ_FIND)
#undef RECORD_STORE_LIBPQ_FIND
  return loaded;
}

const Loaded &loaded() {
  // C++ runs this initializer once, and other threads arriving meanwhile wait for it.
  static const Loaded once = load();
  return once;
}

}  // namespace

bool load_libpq(std::string &problem) {
  if (loaded().problem.empty()) return true;
  problem = loaded().problem;
  return false;
}

// After a failed load these pointers can be null, so load_libpq() must have returned true first.
const Libpq &pq() { return loaded().functions; }

}  // namespace record_store::postgres
