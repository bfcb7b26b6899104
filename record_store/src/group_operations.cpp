// Groups: lookup, and new, set_code, set_text, save; the current group.
#include <cstring>

#include "operations.h"
#include "record_store_host.h"
#include "session_table.h"

namespace record_store {
namespace {

// A set on the begun group: fill(GroupDraft &) when there is one and the
// field is given.
template <typename Fill>
int32_t set_group_field(uint32_t handle, const char *field, Fill fill) {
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
    session.begun = Begun::nothing;
    if (code == nullptr) return RECORD_STORE_BAD_ARGUMENT;

    sqlite3_stmt *query = session.statements.group_by_code;
    StatementUse use(query);
    sqlite3_bind_blob(query, 1, code, RECORD_STORE_CODE_WIDTH, SQLITE_STATIC);
    int rc = sqlite3_step(query);
    if (rc == SQLITE_DONE) return RECORD_STORE_ABSENT;
    if (rc != SQLITE_ROW) return fail_session(session, rc);
    uint32_t id = static_cast<uint32_t>(sqlite3_column_int64(query, 0));
    session.current_group = id;
    session.known_group = id;
    return RECORD_STORE_OK;
  });
}

int32_t group_new(uint32_t handle) {
  return on_writable_session(handle, [](Session &session) -> int32_t {
    session.begun = Begun::group;
    session.group.has_code = false;
    session.group.has_text = false;
    return RECORD_STORE_OK;
  });
}

int32_t group_set_code(uint32_t handle, const char *code) {
  return set_group_field(handle, code, [&](GroupDraft &group) {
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
    session.begun = Begun::nothing;

    int rc = mark_before_change(session);
    if (rc != SQLITE_OK) return fail_session(session, rc);
    sqlite3_stmt *insert = session.statements.insert_group;
    StatementUse use(insert);
    sqlite3_bind_blob(insert, 1, group.code, RECORD_STORE_CODE_WIDTH,
                      SQLITE_STATIC);
    sqlite3_bind_blob(insert, 2, group.text, RECORD_STORE_TEXT_WIDTH,
                      SQLITE_STATIC);
    rc = sqlite3_step(insert);
    if (rc == SQLITE_CONSTRAINT_UNIQUE) return RECORD_STORE_EXISTS;
    if (rc != SQLITE_DONE) return fail_session(session, rc);
    int64_t id = sqlite3_last_insert_rowid(session.db);
    session.current_group = static_cast<uint32_t>(id);
    session.known_group = session.current_group;
    note_added_group(session, id);
    session.groups_added++;
    return RECORD_STORE_OK;
  });
}

int32_t group_current_id(uint32_t handle, uint32_t *group) {
  return on_writable_session(handle, [&](Session &session) -> int32_t {
    if (group == nullptr) return RECORD_STORE_BAD_ARGUMENT;
    if (session.current_group == 0) return RECORD_STORE_NO_GROUP;
    *group = session.current_group;
    return RECORD_STORE_OK;
  });
}

}  // namespace record_store
