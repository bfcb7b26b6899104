// record_store_sqlite_version: which SQLite keeps the files.
#include <sqlite3.h>

#include "record_store_host.h"

extern "C" const char *record_store_sqlite_version(void) {
#ifdef RECORD_STORE_SQLITE_SOURCE
  // Built in: the header is the library's own.
  return SQLITE_VERSION " (built in, from Debian's source package "
      RECORD_STORE_SQLITE_SOURCE ")";
#else
  return sqlite3_libversion();
#endif
}
