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

static int count_both(Session &session, int64_t *groups, int64_t *items) {
  return in_read_snapshot(session, [&] {
    int counted = count_rows(session.statements.count_groups, groups);
    return counted == SQLITE_OK
               ? count_rows(session.statements.count_items, items)
               : counted;
  });
}

// A writer counts the rows once; from then on it adds what it added, as no
// one else can change the store while it holds it.
static int count_writer(Session &session, int64_t *groups, int64_t *items) {
  if (!session.counted) {
    int64_t stored_groups = 0, stored_items = 0;
    int rc = flush_items(session);
    if (rc == SQLITE_OK) rc = count_both(session, &stored_groups, &stored_items);
    if (rc != SQLITE_OK) return rc;
    session.groups_at_start = stored_groups - session.groups_added;
    session.items_at_start = stored_items - session.items_added;
    session.counted = true;
  }
  if (groups != nullptr) *groups = session.groups_at_start + session.groups_added;
  if (items != nullptr) *items = session.items_at_start + session.items_added;
  return SQLITE_OK;
}

extern "C" int32_t record_store_count(uint32_t handle, int64_t *groups,
                                      int64_t *items) {
  Session *session = find_session(handle);
  if (session == nullptr) return RECORD_STORE_BAD_HANDLE;
  if (session->failed) return RECORD_STORE_FAILED;
  int rc = session->reader ? count_both(*session, groups, items)
                           : count_writer(*session, groups, items);
  return rc == SQLITE_OK ? RECORD_STORE_OK : fail_read(*session, rc);
}

extern "C" int32_t record_store_discard(uint32_t handle) {
  Session *session = find_session(handle);
  if (session == nullptr) return RECORD_STORE_BAD_HANDLE;
  if (session->reader) return RECORD_STORE_READ_ONLY;
  session->discard = true;
  return RECORD_STORE_OK;
}
