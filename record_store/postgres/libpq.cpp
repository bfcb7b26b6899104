/*
 * Fills a table with pointers to libpq's functions, found by name at run time, through which the
 * engine makes its calls. The first use of load_libpq() or pq() opens the library and looks up
 * each name. The outcome is kept for the life of the process, failure included, so later calls
 * report the same problem without trying again. After a failure some or all pointers are null, so
 * load_libpq() must return true before one is called.
 */
#include "libpq.h"

#ifdef _WIN32
#include <windows.h>

#include <vector>
#else
#include <dlfcn.h>
#endif

namespace record_store::postgres {
namespace {

#ifdef _WIN32
// We ship no libpq for Windows; one put beside record_store.dll is used, by
// its full path, never one from the current folder or PATH.
constexpr const char *kLibpqName = "libpq.dll";

void *open_libpq(std::string &problem) {
  HMODULE self = nullptr;
  std::vector<wchar_t> path(32768);
  // An address inside this module finds its own handle, not the host program's; the reference
  // count is untouched, so nothing needs releasing.
  if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                             GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         reinterpret_cast<LPCWSTR>(&open_libpq), &self)) {
    DWORD length = GetModuleFileNameW(self, path.data(),
                                      static_cast<DWORD>(path.size()));
    // Cuts the path after its last separator: "C:\app\record_store.dll" goes from length 23 to 7,
    // "C:\app\".
    while (length > 0 && path[length - 1] != L'\\' && path[length - 1] != L'/')
      length--;
    if (length > 0) {
      std::wstring beside(path.data(), length);
      beside += L"libpq.dll";
      if (GetFileAttributesW(beside.c_str()) != INVALID_FILE_ATTRIBUTES)
        if (HMODULE library = LoadLibraryExW(beside.c_str(), nullptr,
                                             LOAD_WITH_ALTERED_SEARCH_PATH))
          return library;
    }
  }
  problem = "a server store needs libpq, which is not shipped for Windows: "
            "there is no usable libpq.dll beside record_store.dll";
  return nullptr;
}

void *find_function(void *library, const char *name) {
  return reinterpret_cast<void *>(
      GetProcAddress(static_cast<HMODULE>(library), name));
}
#else
// The soname of libpq's stable interface, which every libpq since 8.0 has.
constexpr const char *kLibpqName = "libpq.so.5";

void *open_libpq(std::string &problem) {
  // RTLD_NOW makes unresolved symbols fail here rather than in a later call.
  void *library = dlopen(kLibpqName, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char *why = dlerror();
    problem = std::string("a server store needs libpq, which cannot be "
                          "loaded: ") +
              (why != nullptr ? why : kLibpqName);
  }
  return library;
}

void *find_function(void *library, const char *name) {
  return dlsym(library, name);
}
#endif

struct Loaded {
  Libpq functions{};
  std::string problem;  // empty once loaded
};

Loaded load() {
  Loaded loaded;
  void *library = open_libpq(loaded.problem);
  if (library == nullptr) return loaded;
// Only the first missing name is reported; the lookups after it still run.
#define RECORD_STORE_LIBPQ_FIND(name)                                      \
  loaded.functions.name =                                                  \
      reinterpret_cast<decltype(&::name)>(find_function(library, #name));          \
  if (loaded.functions.name == nullptr && loaded.problem.empty())          \
    loaded.problem = std::string("the libpq found (") + kLibpqName +       \
                     ") lacks " #name ", which a server store needs";
  RECORD_STORE_LIBPQ_FUNCTIONS(RECORD_STORE_LIBPQ_FIND)
#undef RECORD_STORE_LIBPQ_FIND
  return loaded;
}

const Loaded &loaded() {
  // Initialised once even when threads race: the others wait for load() to finish.
  static const Loaded once = load();
  return once;
}

}  // namespace

bool load_libpq(std::string &problem) {
  if (loaded().problem.empty()) return true;
  problem = loaded().problem;
  return false;
}

const Libpq &pq() { return loaded().functions; }

}  // namespace record_store::postgres
