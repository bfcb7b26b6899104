// record_store_count, record_store_count_added and record_store_discard.
#include "record_store_host.h"
#include "session_table.h"

using namespace record_store;

// A writer counts the rows once; from then on it adds what it added, as no
// one else can change the store while it holds it.
static int count_writer(Session &session, int64_t *groups, int64_t *items) {
  if (!session.counted) {
    int64_t stored_groups = 0, stored_items = 0;
    // The engine counts into locals, so the caller's pointers may be null and stay untouched if
    // the count fails.
    int rc = session.engine->count(&stored_groups, &stored_items);
    if (rc != kDone) return rc;
    // The stored rows already include this session's own, which are taken off to get the starting
    // count. With 10 groups stored and 3 of them added here, the start is 7; after 2 more are
    // added, the answer is 7 + 5 = 12 without another query.
    session.groups_at_start = stored_groups - session.groups_added;
    session.items_at_start = stored_items - session.items_added;
    session.counted = true;
  }
  if (groups != nullptr) *groups = session.groups_at_start + session.groups_added;
  if (items != nullptr) *items = session.items_at_start + session.items_added;
  return kDone;
}

extern "C" int32_t record_store_count(uint32_t handle, int64_t *groups,
                                      int64_t *items) {
  Session *session = find_session(handle);
  if (session == nullptr) return RECORD_STORE_BAD_HANDLE;
  if (session->failed) return RECORD_STORE_FAILED;
  // A reader asks the engine each time, because other sessions may commit between two calls.
  int rc = session->reader ? session->engine->count(groups, items)
                           : count_writer(*session, groups, items);
  return rc == kDone ? RECORD_STORE_OK : fail_read(*session, rc);
}

extern "C" int32_t record_store_count_added(uint32_t handle, int64_t *groups,
                                            int64_t *items) {
  Session *session = find_session(handle);
  if (session == nullptr) return RECORD_STORE_BAD_HANDLE;
  if (session->failed) return RECORD_STORE_FAILED;
  // These tallies need no query, so they can be had before any count was made.
  if (groups != nullptr) *groups = session->groups_added;
  if (items != nullptr) *items = session->items_added;
  return RECORD_STORE_OK;
}

extern "C" int32_t record_store_discard(uint32_t handle) {
  Session *session = find_session(handle);
  if (session == nullptr) return RECORD_STORE_BAD_HANDLE;
  if (session->reader) return RECORD_STORE_READ_ONLY;
  // Nothing is undone yet: store_close sees the flag and rolls back instead of committing. Until
  // then the session keeps working.
  session->discard = true;
  return RECORD_STORE_OK;
}
