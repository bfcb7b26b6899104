/*
 * Binds the plug-in to the functions of its store library. The constructor fills store_ once, and
 * the other methods work through those pointers, checking for null because a store may lack some
 * of them. Operations of the contract are instead looked up by ordinal, through export_operation,
 * each time one is needed.
 */
#include "plugin_library.h"

#include <type_traits>

#include "store_names.h"

// Each host function is looked up through the plug-in's handle, which
// searches the store library the plug-in brought in.
PluginLibrary::PluginLibrary(const std::string &path) : entry_points_(path) {
  // The function type is taken from the field being filled, so the pointer and its type cannot
  // drift apart; only the name must be matched by hand.
  auto find = [this](auto &function, const char *name) {
    function = entry_points_.function<
        std::remove_pointer_t<std::remove_reference_t<decltype(function)>>>(
        name);
  };
  find(store_.last_error, "record_store_last_error");
  find(store_.set_tracer, "record_store_set_tracer");
  find(store_.set_saved_item_tracer, "record_store_set_saved_item_tracer");
  find(store_.set_found_tracer, "record_store_set_found_tracer");
  find(store_.count, "record_store_count");
  find(store_.count_added, "record_store_count_added");
  find(store_.discard, "record_store_discard");
  find(store_.open_reader, "record_store_open_reader");
  find(store_.visit, "record_store_visit");
  store_.export_operation = entry_points_.store_operation_lookup();
  find(store_.sqlite_version, "record_store_sqlite_version");
  find(store_.interrupt, "record_store_interrupt");
  find(store_.note, "record_store_note");
  find(store_.settings, "record_store_settings");
}

PluginLibrary::~PluginLibrary() {
  // This runs before entry_points_ is destroyed, while the library's code can still be called.
  if (store_.set_tracer != nullptr) store_.set_tracer(nullptr, nullptr);
}

std::string PluginLibrary::store_last_error() const {
  if (store_.last_error == nullptr) return "";
  const char *text = store_.last_error();
  return text != nullptr ? text : "";
}

// Asks again with a larger buffer until the text fits.
std::optional<StoreSettings> PluginLibrary::store_settings(
    const char *path) const {
  if (store_.settings == nullptr) return std::nullopt;
  StoreSettings settings;
  uint32_t length = 0;
  int32_t is_file = 1;
  std::string shown(256, '\0');
  for (;;) {
    store_.settings(path, shown.data(), static_cast<uint32_t>(shown.size()),
                    &length, &is_file, &settings.wait_ms);
    // The length must stay below the buffer's size to leave room for the terminator. A length of
    // 300 does not fit in 256, so the next try has 301 characters; the loop also copes with a text
    // that grew in between.
    if (length < shown.size()) break;
    shown.assign(length + 1, '\0');
  }
  // Drops the unused rest of the buffer, which would otherwise stay in the string as NUL
  // characters.
  shown.resize(length);
  settings.shown = shown;
  settings.is_file = is_file != 0;
  return settings;
}

std::string PluginLibrary::store_named() const {
  // An operation lies in the store library on every platform (its lookup
  // may not).
  record_store_proc operation =
      store_.export_operation != nullptr
          ? store_.export_operation(RECORD_STORE_STORE_OPEN)
          : nullptr;
  // The address of a function inside the library tells which file it was loaded from.
  std::string file =
      PluginEntryPoints::file_holding(reinterpret_cast<const void *>(operation));
  return "the store library" + (file.empty() ? "" : " " + file);
}

// An empty list can also mean that there was no lookup to ask.
std::vector<std::string> PluginLibrary::missing_store_operations() const {
  std::vector<std::string> missing;
  if (store_.export_operation == nullptr) return missing;
  for (int i = 0; i < RECORD_STORE_OPERATION_COUNT; i++)
    if (uint32_t ordinal = record_store_ordinal_at(i);
        store_.export_operation(ordinal) == nullptr)
      missing.push_back(store_operation_name(ordinal));
  return missing;
}

int32_t PluginLibrary::close_store_handle(uint32_t handle) const {
  if (store_.export_operation == nullptr) return -1;
  record_store_proc close = store_.export_operation(RECORD_STORE_STORE_CLOSE);
  if (close == nullptr) return -1;
  // The lookup gives a generic function pointer, which must be cast back to the operation's real
  // type before the call.
  return reinterpret_cast<record_store_store_close_fn *>(close)(handle);
}
