// Looks at a store's file and folder from outside SQLite, to tell a user
// more exactly what stands in the way than SQLite's own words would, and to
// do what SQLite leaves undone.
#pragma once

#include <string>

namespace record_store {

// The folder a file is in: "." for a bare file name.
std::string folder_of(const std::string &path);

// Whether path can be opened as a store, for writing (creating it when it
// is missing) or only for reading.  False, with problem set, when it cannot.
bool check_store_path(const std::string &path, bool for_writing,
                      std::string &problem);

// Whether the disk holding folder has room left for a session to write.
bool check_free_space(const std::string &folder, std::string &problem);

// Makes a file just created in folder survive a crash: SQLite syncs the
// file's contents but not the folder entry that names it.  Returns 0 or an
// errno value.
int sync_folder(const std::string &folder);

}  // namespace record_store
