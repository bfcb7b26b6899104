// An update plug-in loaded as a host loads it: dlopen() on its file (or
// LoadLibrary() on Windows), then dlsym() (GetProcAddress()) for
// update_open, update_run and update_close.  The host, the tests
// and the benchmarks all load the plug-in through this one class, so each
// reports a file that is not a plug-in the same way.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "record_store.h"
#include "update_plugin.h"

// The plug-in could not be loaded or lacks an entry point; what() says which.
class PluginLoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class PluginEntryPoints {
 public:
  // Loads the plug-in at path (RTLD_NOW | RTLD_LOCAL; on Windows a UTF-8
  // path); throws PluginLoadError.
  explicit PluginEntryPoints(const std::string &path);
  // Unloads it.
  ~PluginEntryPoints();
  PluginEntryPoints(const PluginEntryPoints &) = delete;
  PluginEntryPoints &operator=(const PluginEntryPoints &) = delete;

  int32_t open(int32_t context = 0) const { return open_(context); }
  int32_t run(const char *line) const { return run_(line); }
  int32_t close() const { return close_(); }

  // A symbol of the plug-in or of a library it brought in, or null.  On
  // Windows the plug-in brings in its store itself, from its own folder:
  // the record_store.dll there is searched too.
  void *symbol(const char *name) const;

  // How the store library the plug-in brought in finds an operation by its
  // ordinal (its record_store_export(); on Windows, its export table), or
  // null when it cannot.
  using OperationLookup = record_store_proc (*)(uint32_t ordinal);
  OperationLookup store_operation_lookup() const;

  // The file of the loaded library that holds this address, or "".
  static std::string file_holding(const void *address);

  // symbol(name) as a function of the type the caller knows it to have.
  template <typename Function>
  Function *function(const char *name) const {
    return reinterpret_cast<Function *>(symbol(name));
  }

 private:
  void *handle_;
  void *store_ = nullptr;
  update_open_fn *open_;
  update_run_fn *run_;
  update_close_fn *close_;
};
