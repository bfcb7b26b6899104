// The settings store_open reads from the environment: RECORD_STORE and
// RECORD_STORE_WAIT (see record_store_host.h).
#pragma once

#include <string>

#include "record_store_host.h"

namespace record_store {

struct StoreFile {
  std::string shown;  // the store as the user named it
};

// The file named by path, or by RECORD_STORE when path is null.
StoreFile store_file(const char *path);

constexpr int kDefaultWaitMs = RECORD_STORE_DEFAULT_WAIT_MS;

// The wait bound from RECORD_STORE_WAIT.  False, with problem set, when the
// setting is not a whole number of milliseconds.
bool wait_setting(int &wait_ms, std::string &problem);

}  // namespace record_store
