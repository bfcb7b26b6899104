// record_store_count and record_store_discard.
#include "record_store_host.h"
#include "session_table.h"

using namespace record_store;

extern "C" int32_t record_store_count(uint32_t handle, int64_t *groups,
                                      int64_t *items) {
  Session *session = find_session(handle);
  if (session == nullptr) return RECORD_STORE_BAD_HANDLE;
  if (session->failed) return RECORD_STORE_FAILED;
  int rc = session->engine->count(groups, items);
  return rc == kDone ? RECORD_STORE_OK : fail_read(*session, rc);
}

extern "C" int32_t record_store_discard(uint32_t handle) {
  Session *session = find_session(handle);
  if (session == nullptr) return RECORD_STORE_BAD_HANDLE;
  if (session->reader) return RECORD_STORE_READ_ONLY;
  session->discard = true;
  return RECORD_STORE_OK;
}
