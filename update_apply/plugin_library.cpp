/*
 * Loads a shared library with dlopen() and turns its exported names into typed function pointers.
 * The constructor insists on the three update functions and throws PluginError without them; the
 * record store functions are optional and stay null when the library lacks them, so the methods
 * here test a pointer before calling through it. The destructor unloads the library, after which
 * none of these pointers may be used.
 */
#include "plugin_library.h"

#include <dlfcn.h>

#include "store_names.h"

namespace {

// dlsym() hands back an object pointer; the names it is asked for are
// functions of the types the headers give.
template <typename Function>
Function as_function(void *symbol) {
  return reinterpret_cast<Function>(symbol);
}

}  // namespace

PluginLibrary::PluginLibrary(const std::string &path) : path_(path) {
  // Drops an error left by an earlier call, so that the reason read below belongs to this
  // dlopen().
  dlerror();
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char *reason = dlerror();
    throw PluginError("cannot load the plug-in: " +
                      std::string(reason ? reason : path));
  }
  open_ = as_function<decltype(open_)>(symbol("update_open"));
  run_ = as_function<decltype(run_)>(symbol("update_run"));
  close_ = as_function<decltype(close_)>(symbol("update_close"));
  const char *missing = open_ == nullptr    ? "update_open"
                        : run_ == nullptr   ? "update_run"
                        : close_ == nullptr ? "update_close"
                                            : nullptr;
  if (missing != nullptr) {
    // An object whose constructor throws gets no destructor call, so the handle has to be closed
    // here.
    dlclose(handle_);
    throw PluginError(path + ": not an update plug-in: it has no " + missing);
  }

  store_.last_error = as_function<decltype(store_.last_error)>(
      symbol("record_store_last_error"));
  store_.set_tracer = as_function<decltype(store_.set_tracer)>(
      symbol("record_store_set_tracer"));
  store_.count =
      as_function<decltype(store_.count)>(symbol("record_store_count"));
  store_.discard =
      as_function<decltype(store_.discard)>(symbol("record_store_discard"));
  store_.open_reader = as_function<decltype(store_.open_reader)>(
      symbol("record_store_open_reader"));
  store_.visit =
      as_function<decltype(store_.visit)>(symbol("record_store_visit"));
  store_.export_operation = as_function<decltype(store_.export_operation)>(
      symbol("record_store_export"));
}

PluginLibrary::~PluginLibrary() {
  // The tracer is taken off first because this call runs code in the library, which dlclose() may
  // unmap.
  if (store_.set_tracer != nullptr) store_.set_tracer(nullptr, nullptr);
  dlclose(handle_);
}

void *PluginLibrary::symbol(const char *name) const {
  return dlsym(handle_, name);
}

std::string PluginLibrary::store_last_error() const {
  if (store_.last_error == nullptr) return "";
  const char *text = store_.last_error();
  return text != nullptr ? text : "";
}

std::vector<std::string> PluginLibrary::missing_store_operations() const {
  std::vector<std::string> missing;
  // An empty result therefore has two meanings: nothing is missing, or the library cannot be
  // asked.
  if (store_.export_operation == nullptr) return missing;
  for (int i = 0; i < RECORD_STORE_OPERATION_COUNT; i++)
    if (uint32_t ordinal = record_store_ordinal_at(i);
        store_.export_operation(ordinal) == nullptr)
      missing.push_back(store_operation_name(ordinal));
  return missing;
}

// Returns the store's own result, or -1 when the library offers no way to close.
int32_t PluginLibrary::close_store_handle(uint32_t handle) const {
  if (store_.export_operation == nullptr) return -1;
  record_store_proc close = store_.export_operation(RECORD_STORE_STORE_CLOSE);
  if (close == nullptr) return -1;
  return reinterpret_cast<record_store_store_close_fn *>(close)(handle);
}
