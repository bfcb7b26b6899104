#include "plugin_entry_points.h"

#ifdef _WIN32
#include <windows.h>

#include <atomic>
#else
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>
#endif

#include "record_store.h"

namespace {

// The platform's loader: the library at path, or null with *reason set.
#ifdef _WIN32
void *load(const std::string &path, std::string *reason) {
  // path is UTF-8, as the rest of the program keeps text.
  int n = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
  std::wstring wide(n > 0 ? n : 1, L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wide.data(), n);
  HMODULE module = LoadLibraryW(wide.c_str());
  if (module == nullptr) {
    DWORD error = GetLastError();
    // Said as on POSIX when there is no such file; the loader itself only
    // says that it found no module.
    if (GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES)
      *reason = path + ": No such file or directory";
    else
      *reason = path + ": LoadLibrary failed with error " + std::to_string(error);
  }
  return reinterpret_cast<void *>(module);
}
void *find(void *handle, const char *name) {
  return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(handle), name));
}
void unload(void *handle) {
  if (handle != nullptr) FreeLibrary(static_cast<HMODULE>(handle));
}

// The store DLL of the plug-in loaded last (a host loads one), for the
// lookup by ordinal, which has no place for it.
std::atomic<HMODULE> last_store{nullptr};

record_store_proc store_operation(uint32_t ordinal) {
  return reinterpret_cast<record_store_proc>(
      GetProcAddress(last_store.load(), MAKEINTRESOURCEA(ordinal)));
}

// The store the plug-in loads: record_store.dll in the plug-in's folder,
// by full path (the same module the plug-in gets), or null.
void *open_store_of(void *plugin) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(static_cast<HMODULE>(plugin), path.data(),
                                 static_cast<DWORD>(path.size()));
    if (n == 0) return nullptr;
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  std::size_t slash = path.rfind(L'\\');
  if (slash == std::wstring::npos) return nullptr;
  path.resize(slash + 1);
  path += L"" RECORD_STORE_LIBRARY_FILE;
  return reinterpret_cast<void *>(LoadLibraryW(path.c_str()));
}
#else
void *load(const std::string &path, std::string *reason) {
  dlerror();
  void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char *error = dlerror();
    *reason = error ? error : path;
  }
  return handle;
}
void *find(void *handle, const char *name) { return dlsym(handle, name); }
void unload(void *handle) { dlclose(handle); }

// The store library the loader gives the plug-in, opened on its own: the
// first found in a folder of LD_LIBRARY_PATH, then in the plug-in's folder
// (its RUNPATH is $ORIGIN), then in the system's places.  Null when none
// can be opened.
void *open_store_of(const std::string &plugin_path) {
  std::vector<std::string> folders;
  if (const char *paths = getenv("LD_LIBRARY_PATH")) {
    std::string list = paths;
    for (std::size_t start = 0, end; start <= list.size(); start = end + 1) {
      end = list.find_first_of(":;", start);
      if (end == std::string::npos) end = list.size();
      folders.push_back(end > start ? list.substr(start, end - start) : ".");
    }
  }
  std::size_t slash = plugin_path.rfind('/');
  folders.push_back(slash == std::string::npos ? "." : plugin_path.substr(0, slash));
  for (const std::string &folder : folders) {
    std::string file = folder + "/" + RECORD_STORE_LIBRARY_FILE;
    if (access(file.c_str(), F_OK) == 0)
      if (void *store = dlopen(file.c_str(), RTLD_LAZY | RTLD_LOCAL)) return store;
  }
  return dlopen(RECORD_STORE_LIBRARY_FILE, RTLD_LAZY | RTLD_LOCAL);
}

// When the plug-in cannot be loaded because its store library lacks a
// function the plug-in takes from it, the store is at fault, not the
// plug-in: says which file is the store and what it lacks.  "" when that is
// not why.
std::string store_lacking(const std::string &path, const std::string &reason) {
  static const char marker[] = "undefined symbol: ";
  std::size_t at = reason.find(marker);
  if (at == std::string::npos) return "";
  std::string symbol = reason.substr(at + sizeof marker - 1);
  symbol = symbol.substr(0, symbol.find_first_of(", "));
  void *store = open_store_of(path);
  if (store == nullptr) return "";
  std::string lacking;
  struct link_map *map = nullptr;
  if (dlsym(store, symbol.c_str()) == nullptr &&
      dlinfo(store, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr)
    lacking = std::string("the store library ") + map->l_name + " lacks " +
              symbol + ", which every store library must export (see "
              "record_store.h); the plug-in " + path +
              " cannot be loaded with it";
  dlclose(store);
  return lacking;
}
#endif

}  // namespace

PluginEntryPoints::PluginEntryPoints(const std::string &path) {
  std::string reason;
  handle_ = load(path, &reason);
#ifndef _WIN32
  if (handle_ == nullptr)
    if (std::string lacking = store_lacking(path, reason); !lacking.empty())
      throw PluginLoadError(lacking);
#endif
  if (handle_ == nullptr) throw PluginLoadError("cannot load the plug-in: " + reason);
#ifdef _WIN32
  store_ = open_store_of(handle_);
  if (store_ != nullptr) last_store = static_cast<HMODULE>(store_);
#endif
  open_ = function<update_open_fn>("update_open");
  run_ = function<update_run_fn>("update_run");
  close_ = function<update_close_fn>("update_close");
  const char *missing = open_ == nullptr    ? "update_open"
                        : run_ == nullptr   ? "update_run"
                        : close_ == nullptr ? "update_close"
                                            : nullptr;
  if (missing != nullptr) {
#ifdef _WIN32
    unload(store_);
#endif
    unload(handle_);
    throw PluginLoadError(path + ": not an update plug-in: it has no " +
                          missing);
  }
}

PluginEntryPoints::~PluginEntryPoints() {
#ifdef _WIN32
  unload(store_);
#endif
  unload(handle_);
}

void *PluginEntryPoints::symbol(const char *name) const {
  void *found = find(handle_, name);
  if (found == nullptr && store_ != nullptr) found = find(store_, name);
  return found;
}

PluginEntryPoints::OperationLookup PluginEntryPoints::store_operation_lookup() const {
#ifdef _WIN32
  return store_ != nullptr ? store_operation : nullptr;
#else
  return reinterpret_cast<OperationLookup>(symbol("record_store_export"));
#endif
}

std::string PluginEntryPoints::file_holding(const void *address) {
#ifdef _WIN32
  HMODULE module = nullptr;
  wchar_t wide[MAX_PATH];
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                              GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          static_cast<LPCWSTR>(address), &module))
    return "";
  DWORD n = GetModuleFileNameW(module, wide, MAX_PATH);
  if (n == 0 || n == MAX_PATH) return "";
  int size = WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(n), nullptr, 0,
                                 nullptr, nullptr);
  std::string file(size > 0 ? size : 0, '\0');
  if (size > 0)
    WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(n), file.data(), size,
                        nullptr, nullptr);
  return file;
#else
  Dl_info info;
  if (address == nullptr || dladdr(address, &info) == 0 || info.dli_fname == nullptr)
    return "";
  return info.dli_fname;
#endif
}
