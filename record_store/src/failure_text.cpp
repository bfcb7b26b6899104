#include "failure_text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "record_store_host.h"

namespace record_store {
namespace {

// A plain array, not a std::string: a thread_local with a destructor would
// tie this library to every thread that ever failed, past dlclose().
constexpr size_t kLastErrorSize = 4096 + 512;
thread_local char last_error[kLastErrorSize];

// The primary result codes that name a cause of their own; the others are
// told by the system error behind them.
const char *fixed_reason(int rc) {
  switch (rc & 0xff) {
    case SQLITE_NOTADB: return "not a record store: the file is not a database";
    case SQLITE_CORRUPT: return "the store is damaged";
    case SQLITE_FULL: return "the disk is full";
    case SQLITE_NOMEM: return "out of memory";
    case SQLITE_NOLFS: return "the file is too large for this system";
    case SQLITE_PERM:
    case SQLITE_AUTH: return "permission denied";
    default: return nullptr;
  }
}

std::string readonly_reason(int rc) {
  switch (rc) {
    case SQLITE_READONLY_ROLLBACK:
      return "a session that was cut off must be undone first, and this file "
             "cannot be written";
    case SQLITE_READONLY_DIRECTORY:
      return "the folder it is in cannot be written";
    default: return "the file cannot be written";
  }
}

}  // namespace

void set_last_error(const std::string &path, const std::string &reason) {
  std::snprintf(last_error, kLastErrorSize, "%s: %s", path.c_str(),
                reason.c_str());
}

void clear_last_error() { last_error[0] = '\0'; }

std::string system_reason(int errno_value) {
  switch (errno_value) {
    case ENOSPC: return "the disk is full";
    case EDQUOT: return "the disk quota is used up";
    case EACCES:
    case EPERM: return "permission denied";
    case EROFS: return "the file system is read-only";
    case ENOENT: return "no such file or folder";
    case ENOTDIR: return "a part of the path is a file, not a folder";
    case EISDIR: return "it is a folder, not a file";
    default: return std::strerror(errno_value);
  }
}

std::string database_reason(sqlite3 *db, int rc, int wait_ms) {
  if (const char *reason = fixed_reason(rc)) return reason;
  int primary = rc & 0xff;
  if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
    return "another program is using the store, and it was still busy after "
           "waiting " + std::to_string(wait_ms) +
           " ms (the bound set by RECORD_STORE_WAIT)";
  if (primary == SQLITE_READONLY) return readonly_reason(rc);

  int system_errno = db != nullptr ? sqlite3_system_errno(db) : 0;
  if (system_errno == ENOSPC || system_errno == EDQUOT)
    return system_reason(system_errno);
  std::string reason = primary == SQLITE_CANTOPEN ? "cannot be opened"
                       : primary == SQLITE_IOERR  ? "input/output error"
                                                  : sqlite3_errstr(rc);
  if (system_errno != 0) reason += ": " + system_reason(system_errno);
  return reason;
}

}  // namespace record_store

extern "C" const char *record_store_last_error(void) {
  return record_store::last_error;
}
