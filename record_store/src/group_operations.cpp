// Groups: lookup, and new, set_code, set_text, save; the current group.
#include <cstring>

#include "found_records.h"
#include "operations.h"
#include "record_store_host.h"
#include "session_table.h"

namespace record_store {
namespace {

// A set on the begun group: fill(GroupDraft &) when there is one and the
// field is given.
template <typename Fill>
int32_t set_group_field(uint32_t handle, const char *field, Fill fill) {
  // Order is checked before the argument: a null field with no group begun gives OUT_OF_ORDER.
  // Either refusal leaves the draft as it was.
  return on_writable_session(handle, [&](Session &session) -> int32_t {
    if (session.begun != Begun::group) return RECORD_STORE_OUT_OF_ORDER;
    if (field == nullptr) return RECORD_STORE_BAD_ARGUMENT;
    fill(session.group);
    return RECORD_STORE_OK;
  });
}

}  // namespace

int32_t group_lookup(uint32_t handle, const char *code) {
  return on_writable_session(handle, [&](Session &session) -> int32_t {
    // A lookup abandons whatever group or item was begun, even when the code is null or nothing is
    // found.
    session.begun = Begun::nothing;
    if (code == nullptr) return RECORD_STORE_BAD_ARGUMENT;

    uint32_t id = 0;
    bool found = false;
    if (int rc = session.engine->find_group(code, id, found))
      return fail_session(session, rc);
    if (!found) return RECORD_STORE_ABSENT;
    // The report comes before the current group changes, so a failed read, like an absent code,
    // leaves the former group current.
    if (found_records_wanted())
      if (int rc = report_found_group(session, handle, id))
        return fail_session(session, rc);
    session.current_group = id;
    session.known_group = id;
    return RECORD_STORE_OK;
  });
}

int32_t group_new(uint32_t handle) {
  return on_writable_session(handle, [](Session &session) -> int32_t {
    // Beginning again drops an unsaved group or item. The old bytes stay in the draft; only the
    // two flags say which fields count.
    session.begun = Begun::group;
    session.group.has_code = false;
    session.group.has_text = false;
    return RECORD_STORE_OK;
  });
}

int32_t group_set_code(uint32_t handle, const char *code) {
  return set_group_field(handle, code, [&](GroupDraft &group) {
    // Copies the full fixed width and looks for no terminator, so the caller must supply that many
    // bytes.
    std::memcpy(group.code, code, RECORD_STORE_CODE_WIDTH);
    group.has_code = true;
  });
}

int32_t group_set_text(uint32_t handle, const char *text) {
  return set_group_field(handle, text, [&](GroupDraft &group) {
    std::memcpy(group.text, text, RECORD_STORE_TEXT_WIDTH);
    group.has_text = true;
  });
}

int32_t group_save(uint32_t handle) {
  return on_writable_session(handle, [](Session &session) -> int32_t {
    GroupDraft &group = session.group;
    if (session.begun != Begun::group || !group.has_code || !group.has_text)
      return RECORD_STORE_OUT_OF_ORDER;
    // From here the draft is spent, whatever the insert answers: after EXISTS the caller has to
    // start over with group_new. An OUT_OF_ORDER save returns above this, so a missing field can
    // still be set and the save repeated.
    session.begun = Begun::nothing;

    uint32_t id = 0;
    int rc = session.engine->insert_group(group, id);
    if (rc == kDuplicate) return RECORD_STORE_EXISTS;
    if (rc != kDone) return fail_session(session, rc);
    session.current_group = id;
    session.known_group = session.current_group;
    // Lets item lookups and saves recognise the group as this session's own, and skip asking the
    // engine about numbers it is known to lack.
    note_added_group(session, id);
    session.groups_added++;
    return RECORD_STORE_OK;
  });
}

int32_t group_current_id(uint32_t handle, uint32_t *group) {
  return on_writable_session(handle, [&](Session &session) -> int32_t {
    if (group == nullptr) return RECORD_STORE_BAD_ARGUMENT;
    // 0 means that no group is current yet.
    if (session.current_group == 0) return RECORD_STORE_NO_GROUP;
    *group = session.current_group;
    return RECORD_STORE_OK;
  });
}

}  // namespace record_store
