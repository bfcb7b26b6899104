/*
 * Turns engine errors and exceptions into session state plus a last-error message, and tells
 * whether a group exists with as few engine queries as it can. A failure in a writer sets failed
 * and drops whatever was begun; store_close later sees the flag and rolls back. A reader that
 * fails through fail_read keeps its state and can go on. confirm_group tries the last group seen
 * and the groups added here before it asks the engine.
 */
#include "session.h"

#include <mutex>
#include <new>

#include "failure_text.h"
#include "record_store_host.h"
#include "session_table.h"

namespace record_store {

int32_t fail_session(Session &session, int rc) {
  session.failed = true;
  session.begun = Begun::nothing;
  set_last_error(session.path,
                 session.engine->reason(rc) +
                     "; nothing of this session will be stored");
  return RECORD_STORE_FAILED;
}

int32_t fail_on_exception(uint32_t handle, const std::exception &error) {
  const char *why = dynamic_cast<const std::bad_alloc *>(&error) != nullptr
                        ? "out of memory"
                        : error.what();
  std::lock_guard<std::mutex> lock(session_table_lock());
  Session *session = find_session(handle);
  if (session == nullptr) {
    set_last_error("the store", why);
    return RECORD_STORE_FAILED;
  }
  if (!session->reader) {
    session->failed = true;
    session->begun = Begun::nothing;
  }
  set_last_error(session->path, why,
                 session->reader ? "" : "; nothing of this session will be stored");
  return RECORD_STORE_FAILED;
}

int32_t fail_read(Session &session, int rc) {
  if (!session.reader) return fail_session(session, rc);
  set_last_error(session.path,
                 session.engine->reason(rc));
  return RECORD_STORE_FAILED;
}

AddedGroup *added_group(Session &session, uint32_t id) {
  // In 64 bits an older group gives a negative index instead of wrapping: with first_added_group
  // 8, id 9 gives 1 and id 5 gives -3.
  int64_t index = static_cast<int64_t>(id) - session.first_added_group;
  if (index < 0 || index >= static_cast<int64_t>(session.added_groups.size()))
    return nullptr;
  // Points into the vector, so it may dangle once note_added_group appends.
  return &session.added_groups[static_cast<size_t>(index)];
}

void note_added_group(Session &session, int64_t id) {
  // Ids run on from the highest at open; should one ever skip, later added
  // groups are simply looked up like any other.
  if (id == session.first_added_group +
                static_cast<int64_t>(session.added_groups.size()))
    session.added_groups.push_back(AddedGroup{false, 0});
}

int32_t confirm_group(Session &session, uint32_t id) {
  // known_group starts at 0, so without this test id 0 would pass as existing.
  if (id == 0) return RECORD_STORE_NO_GROUP;
  if (id == session.known_group || added_group(session, id) != nullptr)
    return RECORD_STORE_OK;
  bool exists = false;
  if (int rc = session.engine->group_exists(id, exists))
    return fail_session(session, rc);
  if (!exists) return RECORD_STORE_NO_GROUP;
  session.known_group = id;
  return RECORD_STORE_OK;
}

}  // namespace record_store
