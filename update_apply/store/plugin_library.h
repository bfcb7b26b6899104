// The plug-in as update-apply drives it: libupdate_plugin.so loaded with
// dlopen(), its three entry points, and the host functions of whichever
// record store library it brought in (looked up through the plug-in's own
// handle, which searches its dependencies).  A store built only to the
// contract has none of those; each is null then, and the caller does
// without.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "plugin_entry_points.h"
#include "record_store_host.h"

// The store's functions beyond the fourteen operations.
struct StoreHostFunctions {
  decltype(&record_store_last_error) last_error = nullptr;
  decltype(&record_store_set_tracer) set_tracer = nullptr;
  decltype(&record_store_set_saved_item_tracer) set_saved_item_tracer = nullptr;
  decltype(&record_store_set_found_tracer) set_found_tracer = nullptr;
  decltype(&record_store_count) count = nullptr;
  decltype(&record_store_count_added) count_added = nullptr;
  decltype(&record_store_discard) discard = nullptr;
  decltype(&record_store_open_reader) open_reader = nullptr;
  decltype(&record_store_visit) visit = nullptr;
  PluginEntryPoints::OperationLookup export_operation = nullptr;
  decltype(&record_store_sqlite_version) sqlite_version = nullptr;
  decltype(&record_store_interrupt) interrupt = nullptr;
  decltype(&record_store_note) note = nullptr;
  decltype(&record_store_settings) settings = nullptr;
};

// The store a path (or, for none, the settings) names, as the store itself
// reads its settings.
struct StoreSettings {
  std::string shown;  // as messages show it: never a password
  bool is_file = true;
  int32_t wait_ms = 0;
};

class PluginLibrary {
 public:
  // Loads the plug-in at path; throws PluginLoadError.
  explicit PluginLibrary(const std::string &path);
  ~PluginLibrary();
  PluginLibrary(const PluginLibrary &) = delete;
  PluginLibrary &operator=(const PluginLibrary &) = delete;

  int32_t open() { return entry_points_.open(); }
  int32_t run(const char *line) { return entry_points_.run(line); }
  int32_t close() { return entry_points_.close(); }

  const StoreHostFunctions &store() const { return store_; }

  // The store's last error text, or "" when there is none or no way to ask.
  std::string store_last_error() const;

  // What the store reads its settings as; none when it cannot say.
  std::optional<StoreSettings> store_settings(const char *path) const;

  // "the store library FILE", for messages about what the store lacks.
  std::string store_named() const;

  // The names of the store operations that the store library does not
  // offer, as the plug-in would find them.  Empty when all are there (or
  // when the store cannot be asked).
  std::vector<std::string> missing_store_operations() const;

  // Closes a store handle with the store's own store_close.  Returns its
  // result, or -1 when the store has no store_close.
  int32_t close_store_handle(uint32_t handle) const;

 private:
  PluginEntryPoints entry_points_;
  StoreHostFunctions store_;
};
