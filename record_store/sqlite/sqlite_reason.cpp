/*
 * Turns an SQLite result code, with the system error behind it, into one phrase for a user.
 * database_reason() tries the causes in a fixed order: a read known to have failed, a phrase for
 * the primary code, a busy or read-only file, a full disk, then an input/output error or SQLite's
 * own words. Where fixed_reason() or failed_io() has no phrase it returns null, and
 * database_reason() carries on without it.
 */
#include "sqlite_reason.h"

#include "settings.h"
#include "system_files.h"

namespace record_store {
namespace {

// The primary result codes that name a cause of their own; the others are
// told by the system error behind them.
const char *fixed_reason(int rc) {
  // The low byte is the primary code, so extended codes share its phrase: SQLITE_CORRUPT_VTAB is
  // 267, and 267 & 0xff is 11, SQLITE_CORRUPT.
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
  // Compares the whole extended code, so a bare SQLITE_READONLY gets the default.
  switch (rc) {
    case SQLITE_READONLY_ROLLBACK:
      return "a session that was cut off must be undone first, and this file "
             "cannot be written";
    case SQLITE_READONLY_DIRECTORY:
      return "the folder it is in cannot be written";
    default: return "the file cannot be written";
  }
}

// What the system was doing when an input/output error of this extended
// code happened.
const char *failed_io(int rc) {
  switch (rc) {
    case SQLITE_IOERR_READ:
    case SQLITE_IOERR_SHORT_READ: return "reading the store";
    case SQLITE_IOERR_WRITE: return "writing the store or its journal";
    case SQLITE_IOERR_FSYNC: return "syncing the store or its journal to disk";
    case SQLITE_IOERR_DIR_FSYNC: return "syncing the store's folder to disk";
    case SQLITE_IOERR_TRUNCATE: return "truncating the store";
    case SQLITE_IOERR_DELETE: return "deleting the journal";
    case SQLITE_IOERR_FSTAT:
    case SQLITE_IOERR_ACCESS: return "looking at the store's files";
    case SQLITE_IOERR_LOCK:
    case SQLITE_IOERR_RDLOCK:
    case SQLITE_IOERR_UNLOCK: return "locking the store";
    default: return nullptr;
  }
}

}  // namespace

std::string database_reason(sqlite3 *db, int rc, int wait_ms,
                            bool read_failed) {
  int primary = rc & 0xff;
  // With no connection the error stays 0, and the steps below name no system cause.
  SystemError system_errno = db != nullptr ? sqlite3_system_errno(db) : 0;
  // A page that could not be read looks damaged to SQLite; the system's
  // error says what really happened.
  if (rc == SQLITE_IOERR_CORRUPTFS ||
      ((primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) && read_failed))
    return "input/output error while reading the store";
  if (const char *reason = fixed_reason(rc)) return reason;
  if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
    return busy_reason(wait_ms);
  if (primary == SQLITE_READONLY) return readonly_reason(rc);

  // Has to precede the input/output branch: SQLITE_IOERR_WRITE with EDQUOT behind it then reads as
  // a used-up quota.
  if (is_disk_full(system_errno)) return system_reason(system_errno);
  if (primary == SQLITE_IOERR) {
    std::string reason = "input/output error";
    if (const char *doing = failed_io(rc)) reason += std::string(" while ") + doing;
    // A plain input/output error would only repeat the words already there.
    if (system_errno != 0 && !is_plain_io_error(system_errno))
      reason += " (" + system_reason(system_errno) + ")";
    return reason;
  }
  // SQLITE_CANTOPEN with ENOENT gives "cannot be opened: no such file or folder".
  std::string reason =
      primary == SQLITE_CANTOPEN ? "cannot be opened" : sqlite3_errstr(rc);
  if (system_errno != 0) reason += ": " + system_reason(system_errno);
  return reason;
}

}  // namespace record_store
