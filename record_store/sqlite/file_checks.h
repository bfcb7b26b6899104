// Looks at a store's file and folder from outside SQLite, to tell a user
// more exactly what stands in the way than SQLite's own words would.
#pragma once

#include <string>

#include "system_files.h"

namespace record_store {

// Whether path can be opened as a store, for writing (creating it when it
// is missing) or only for reading.  False, with problem set, when it cannot.
bool check_store_path(const std::string &path, bool for_writing,
                      std::string &problem);

// Whether the disk holding folder has room left for a session to write.
bool check_free_space(const std::string &folder, std::string &problem);

}  // namespace record_store
