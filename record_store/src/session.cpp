#include "session.h"

#include "commit_outcome.h"
#include "failure_text.h"
#include "record_store_host.h"

namespace record_store {

Session::~Session() {
  finalize_statements(statements);
  sqlite3_close_v2(db);
}

int32_t fail_session(Session &session, int rc) {
  session.failed = true;
  session.begun = Begun::nothing;
  set_last_error(session.path,
                 database_reason(session.db, rc, session.wait_ms) +
                     "; nothing of this session will be stored");
  return RECORD_STORE_FAILED;
}

int32_t fail_read(Session &session, int rc) {
  if (!session.reader) return fail_session(session, rc);
  set_last_error(session.path,
                 database_reason(session.db, rc, session.wait_ms));
  return RECORD_STORE_FAILED;
}

int mark_before_change(Session &session) {
  if (session.marked) return SQLITE_OK;
  int rc = mark_session(session.db, session.token);
  session.marked = rc == SQLITE_OK;
  return rc;
}

AddedGroup *added_group(Session &session, uint32_t id) {
  int64_t index = static_cast<int64_t>(id) - session.first_added_group;
  if (index < 0 || index >= static_cast<int64_t>(session.added_groups.size()))
    return nullptr;
  return &session.added_groups[static_cast<size_t>(index)];
}

int flush_items(Session &session) {
  if (session.batch.empty()) return SQLITE_OK;
  session.batch.arrange();
  // The cursor reads the table as it was; the batch is about to change it.
  session.numbers.stop();
  for (size_t row = 0; row < session.batch.size(); row++) {
    const ItemDraft &item = session.batch.row(row);
    if (AddedGroup *added = added_group(session, item.group))
      added->note_number(item.number);
  }
  return session.batch.put_in();
}

void note_added_group(Session &session, int64_t id) {
  // Ids run on from the highest at open; should one ever skip, later added
  // groups are simply looked up like any other.
  if (id == session.first_added_group +
                static_cast<int64_t>(session.added_groups.size()))
    session.added_groups.push_back(AddedGroup{false, 0});
}

int32_t confirm_group(Session &session, uint32_t id) {
  if (id == 0) return RECORD_STORE_NO_GROUP;
  if (id == session.known_group || added_group(session, id) != nullptr)
    return RECORD_STORE_OK;
  sqlite3_stmt *query = session.statements.group_by_id;
  StatementUse use(query);
  sqlite3_bind_int64(query, 1, id);
  int rc = sqlite3_step(query);
  if (rc == SQLITE_DONE) return RECORD_STORE_NO_GROUP;
  if (rc != SQLITE_ROW) return fail_session(session, rc);
  session.known_group = id;
  return RECORD_STORE_OK;
}

}  // namespace record_store
