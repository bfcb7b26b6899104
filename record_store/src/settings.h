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

// Why a store that another program held could not be had within wait_ms,
// naming the settings that give a longer wait and suggesting one.  Every
// engine says it in these words.
std::string busy_reason(int wait_ms);

}  // namespace record_store
