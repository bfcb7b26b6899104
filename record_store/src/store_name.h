// The store's name: a SQLite file path, or a PostgreSQL server's URI.
#pragma once

#include <string>

namespace record_store {

// Whether the name is a postgresql:// or postgres:// URI.
bool is_server_uri(const std::string &name);

// The name fit to be shown: a URI's password, in its user part or as a
// password= parameter, becomes "***".  Any other name is unchanged.
std::string shown_store_name(const std::string &name);

}  // namespace record_store
