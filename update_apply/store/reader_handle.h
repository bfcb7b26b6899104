// A reader's handle (record_store_open_reader), closed however the command
// that read through it ends.
#pragma once

#include <cstdint>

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
