// record_store_count and record_store_discard.
#include "failure_text.h"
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

// A writer counts the rows once; from then on it adds what it added, as no
// one else can change the store while it holds it.
static int count_writer(Session &session) {
  if (session.counted) return SQLITE_OK;
  int64_t groups = 0, items = 0;
  int rc = flush_items(session);
  if (rc == SQLITE_OK) rc = count_rows(session.statements.count_groups, &groups);
  if (rc == SQLITE_OK) rc = count_rows(session.statements.count_items, &items);
  if (rc != SQLITE_OK) return rc;
  session.groups_at_start = groups - session.groups_added;
  session.items_at_start = items - session.items_added;
  session.counted = true;
  return SQLITE_OK;
}

extern "C" int32_t record_store_count(uint32_t handle, int64_t *groups,
                                      int64_t *items) {
  Session *session = find_session(handle);
  if (session == nullptr) return RECORD_STORE_BAD_HANDLE;
  if (session->failed) return RECORD_STORE_FAILED;
  int rc = SQLITE_OK;
  if (!session->reader) {
    rc = count_writer(*session);
    if (rc == SQLITE_OK) {
      if (groups != nullptr)
        *groups = session->groups_at_start + session->groups_added;
      if (items != nullptr)
        *items = session->items_at_start + session->items_added;
      return RECORD_STORE_OK;
    }
  } else {
    ReadSnapshot snapshot(*session);
    rc = count_rows(session->statements.count_groups, groups);
    if (rc == SQLITE_OK) rc = count_rows(session->statements.count_items, items);
  }
  if (rc == SQLITE_OK) return RECORD_STORE_OK;
  if (!session->reader) return fail_session(*session, rc);
  set_last_error(session->path,
                 database_reason(session->db, rc, session->wait_ms));
  return RECORD_STORE_FAILED;
}

extern "C" int32_t record_store_discard(uint32_t handle) {
  Session *session = find_session(handle);
  if (session == nullptr) return RECORD_STORE_BAD_HANDLE;
  if (session->reader) return RECORD_STORE_READ_ONLY;
  session->discard = true;
  return RECORD_STORE_OK;
}
