// Opening a session (store_open, record_store_open_reader) and ending one
// (store_close), on whichever engine the store's name selects.
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "failure_text.h"
#include "operations.h"
#include "record_store_host.h"
#include "session_table.h"
#include "settings.h"
#include "store_name.h"

namespace record_store {
namespace {

int32_t refuse(const std::string &shown, const std::string &problem) {
  set_last_error(shown, problem);
  return RECORD_STORE_FAILED;
}

// Opens the session the request asks for with the engine it selects.
int32_t open_engine(EngineRequest &request, const EngineKind &engine,
                    uint32_t *handle) {
  std::string problem;
  if (!wait_setting(request.wait_ms, problem))
    return refuse(request.shown, problem);

  auto session = std::make_unique<Session>();
  session->path = request.shown;
  session->reader = request.reader;
  session->engine = engine.open(request, session->identity, problem);
  if (session->engine == nullptr) return refuse(request.shown, problem);
  if (std::string none = session->engine->no_store(); !none.empty()) {
    set_last_error(request.shown, "there is no store here: " + none);
    return RECORD_STORE_ABSENT;
  }
  session->note = session->engine->note();
  if (!request.reader) {
    int64_t highest = 0;
    if (int rc = session->engine->highest_group(highest))
      return refuse(request.shown, session->engine->reason(rc));
    session->first_added_group = highest + 1;
    session->history.started = utc_now();
  }

  // A reader's engine may have opened the store with a warning.  Said
  // first, as nothing may fail once the session is in the table.
  if (problem.empty())
    clear_last_error();
  else
    set_last_error(request.shown, problem);
  Session *opened = session.get();
  {
    std::lock_guard<std::mutex> lock(session_table_lock());
    if (!add_session(session))
      return refuse(request.shown,
                    "too many stores are open in this process (at most " +
                        std::to_string(kMaxSessions) + ")");
  }
  *handle = opened->handle;
  return RECORD_STORE_OK;
}

int32_t open_session(const char *path, bool reader, uint32_t *handle) {
  if (handle == nullptr) {
    set_last_error(reader ? "record_store_open_reader" : "store_open",
                   "no place was given for the handle");
    return RECORD_STORE_BAD_ARGUMENT;
  }
  *handle = 0;
  EngineRequest request;
  try {
    request.name = store_file(path).shown;
    const EngineKind &engine = engine_for(request.name, request.shown);
    request.reader = reader;
    return open_engine(request, engine, handle);
  } catch (const std::bad_alloc &) {
    // What the session made went with it, a file it created included.
    set_last_error(request.shown, "out of memory; the store was not opened");
    return RECORD_STORE_FAILED;
  }
}

}  // namespace

int32_t store_open(uint32_t *handle) {
  return open_session(nullptr, false, handle);
}

namespace {

// A writer's session kept: its history, then its commit.
int32_t keep(Session &session) {
  RunHistory &history = session.history;
  history.ended = utc_now();
  history.host = host_name();
  history.user = user_name();
  history.groups_added = session.groups_added;
  history.items_added = session.items_added;
  if (int rc = session.engine->keep_history(history)) {
    set_last_error(session.path, session.engine->reason(rc) +
                                     "; nothing of this session was stored");
    session.engine->roll_back();
    return RECORD_STORE_FAILED;
  }
  return session.engine->commit();
}

// Until its commit is tried, a session that runs out of memory stores
// nothing; once it is, what became of it cannot be said.
int32_t ran_out_of_memory(Session &session) {
  if (!session.engine->commit_tried()) {
    session.engine->roll_back();
    set_last_error(session.path,
                   "out of memory; nothing of this session was stored");
    return RECORD_STORE_FAILED;
  }
  set_last_error(session.path,
                 "out of memory while the session was being committed, and "
                 "whether it was stored could not be found out: the next "
                 "session or a dump will show it");
  return RECORD_STORE_OUTCOME_UNKNOWN;
}

}  // namespace

int32_t store_close(uint32_t handle) {
  std::unique_ptr<Session> session;
  {
    std::lock_guard<std::mutex> lock(session_table_lock());
    session = remove_session(handle);
  }
  if (session == nullptr) return RECORD_STORE_BAD_HANDLE;
  if (session->reader) return RECORD_STORE_OK;
  if (session->failed || session->discard) {
    session->engine->roll_back();
    return session->failed ? RECORD_STORE_FAILED : RECORD_STORE_OK;
  }
  try {
    return keep(*session);
  } catch (const std::bad_alloc &) {
    return ran_out_of_memory(*session);
  }
}

}  // namespace record_store

extern "C" const char *record_store_note(uint32_t handle) {
  using namespace record_store;
  std::lock_guard<std::mutex> lock(session_table_lock());
  Session *session = find_session(handle);
  return session != nullptr ? session->note.c_str() : "";
}

extern "C" int32_t record_store_open_reader(const char *path,
                                            uint32_t *handle) {
  return record_store::open_session(path, true, handle);
}
