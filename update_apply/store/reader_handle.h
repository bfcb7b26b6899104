// A reader's handle (record_store_open_reader), closed however the command
// that read through it ends.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "diagnostics.h"
#include "plugin_library.h"

class ReaderHandle {
 public:
  ReaderHandle(const PluginLibrary &plugin, uint32_t handle)
      : plugin_(plugin), handle_(handle) {}
  ~ReaderHandle() { plugin_.close_store_handle(handle_); }
  ReaderHandle(const ReaderHandle &) = delete;
  ReaderHandle &operator=(const ReaderHandle &) = delete;
  uint32_t get() const { return handle_; }

 private:
  const PluginLibrary &plugin_;
  uint32_t handle_;
};

// Opens the store that store names (null: the settings') for reading, with
// wait_ms as its wait when given, and tells what the store warns or notes as
// it opens.  Null, with the reason told, when it cannot be opened.  The
// plug-in's store must have record_store_open_reader.
std::unique_ptr<ReaderHandle> open_reader(
    const PluginLibrary &plugin, const std::optional<std::string> &store,
    const std::optional<std::string> &wait_ms, Diagnostics &diagnostics);
