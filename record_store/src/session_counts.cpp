// record_store_count and record_store_discard.
#include "read_snapshot.h"
#include "record_store_host.h"
#include "session_table.h"

using namespace record_store;

static int count_rows(sqlite3_stmt *query, int64_t *count) {
  if (count == nullptr) return SQLITE_OK;
  StatementUse use(query);
  int rc = sqlite3_step(query);
  if (rc != SQLITE_ROW) return rc;
  *count = sqlite3_column_int64(query, 0);
  return SQLITE_OK;
}

extern "C" int32_t record_store_count(uint32_t handle, int64_t *groups,
                                      int64_t *items) {
  Session *session = find_session(handle);
  if (session == nullptr) return RECORD_STORE_BAD_HANDLE;
  if (session->failed) return RECORD_STORE_FAILED;
  int rc = flush_items(*session);
  if (rc == SQLITE_OK)
    rc = in_read_snapshot(*session, [&] {
      int counted = count_rows(session->statements.count_groups, groups);
      return counted == SQLITE_OK
                 ? count_rows(session->statements.count_items, items)
                 : counted;
    });
  return rc == SQLITE_OK ? RECORD_STORE_OK : fail_read(*session, rc);
}

extern "C" int32_t record_store_discard(uint32_t handle) {
  Session *session = find_session(handle);
  if (session == nullptr) return RECORD_STORE_BAD_HANDLE;
  if (session->reader) return RECORD_STORE_READ_ONLY;
  session->discard = true;
  return RECORD_STORE_OK;
}
