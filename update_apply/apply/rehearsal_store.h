// Where a dry run rehearses: a private copy of the store in a new private
// folder in the scratch folder (see system/scratch_files.h), never beside
// the user's store.
//
// The user's store is only read, through record_store_open_reader(), so a
// dry run works on a read-only store and never creates or changes a file
// there.  Its groups and items go into a new store through the fourteen
// operations, in the order the store holds them.  A store that does not
// exist gives an empty copy: what a fresh store would get.  The copy and
// its folder are removed when the object goes, and by a signal that ends
// the process early.
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "store/plugin_library.h"

class RehearsalStore {
 public:
  // Copies the store at path, or the one RECORD_STORE names when there is
  // none.  Throws std::runtime_error saying why it cannot.
  RehearsalStore(const PluginLibrary &plugin,
                 const std::optional<std::string> &path);
  ~RehearsalStore();
  RehearsalStore(const RehearsalStore &) = delete;
  RehearsalStore &operator=(const RehearsalStore &) = delete;

  // The copy's file, for RECORD_STORE.
  const std::string &path() const { return copy_; }
  // Whether the user's store does not exist yet.
  bool fresh() const { return fresh_; }
  // What the store warned about as it was opened for reading, or "".
  const std::string &store_warning() const { return store_warning_; }
  // What the store said of where it was read (record_store_note), or "".
  const std::string &note() const { return note_; }

 private:
  // path: the store to copy; null for the one the settings name.
  void copy_from(const PluginLibrary &plugin, const char *path);
  void remove_files();

  std::string folder_;
  std::string copy_;
  std::string journal_;
  bool fresh_ = false;
  std::string store_warning_;
  std::string note_;
};
