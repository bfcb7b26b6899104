// What a kept session records of itself, and how it reads back: when and
// where it ran, the program that ran it, the scripts it applied and what it
// added.  The store learns the times, the place and the counts itself; the
// program, the lines read and the scripts only a host can tell it
// (record_store_describe_run).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace record_store {

struct ScriptRun {
  std::string name;
  int64_t size = 0;
  std::string digest;
};

struct RunHistory {
  std::string started;  // UTC, as utc_now() gives it
  std::string ended;
  std::string host;
  std::string user;
  std::string program;      // "" when no host said
  int64_t lines_read = -1;  // -1 when no host said
  int64_t groups_added = 0;
  int64_t items_added = 0;
  std::vector<ScriptRun> scripts;
};

struct HistoryEntry : RunHistory {
  int64_t serial = 0;
};

// The time now in UTC, "2027-01-03T11:41:21Z".
std::string utc_now();
// The name of this computer and of the user the process runs as; "" when
// the system will not say.
std::string host_name();
std::string user_name();

}  // namespace record_store
