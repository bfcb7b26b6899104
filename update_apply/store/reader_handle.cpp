/*
 * Opens a store for reading and passes on what it says while opening. The handle refers to the
 * plug-in, which must therefore outlive it.
 */
#include "reader_handle.h"

#include "system/environment.h"

std::unique_ptr<ReaderHandle> open_reader(
    const PluginLibrary &plugin, const std::optional<std::string> &store,
    const std::optional<std::string> &wait_ms, Diagnostics &diagnostics) {
  const StoreHostFunctions &host = plugin.store();
  // The wait reaches the store through the environment, so it must be set before the open; it
  // stays set for the process afterwards.
  if (wait_ms && !set_environment_setting("RECORD_STORE_WAIT", *wait_ms)) {
    diagnostics.error("", "cannot set RECORD_STORE_WAIT");
    return nullptr;
  }
  uint32_t handle = 0;
  if (host.open_reader(store ? store->c_str() : nullptr, &handle) != 0) {
    std::string why = plugin.store_last_error();
    diagnostics.error("", "cannot read the store" +
                              (why.empty() ? std::string() : ": " + why));
    return nullptr;
  }
  // From here the handle is closed on every way out, even if reporting throws.
  auto reader = std::make_unique<ReaderHandle>(plugin, handle);
  // The store may open with a warning (what a reader passes over).
  if (std::string warning = plugin.store_last_error(); !warning.empty())
    diagnostics.warning("", warning);
  if (const char *note = host.note ? host.note(handle) : nullptr; note && *note)
    diagnostics.note("", note);
  return reader;
}
