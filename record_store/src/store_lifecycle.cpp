// Opening a session (store_open, record_store_open_reader) and ending one
// (store_close), on whichever engine the store's name selects.
#include <memory>
#include <mutex>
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

int32_t open_session(const char *path, bool reader, uint32_t *handle) {
  if (handle == nullptr) {
    set_last_error(reader ? "record_store_open_reader" : "store_open",
                   "no place was given for the handle");
    return RECORD_STORE_BAD_ARGUMENT;
  }
  *handle = 0;
  EngineRequest request;
  request.name = store_file(path).shown;
  const EngineKind &engine = engine_for(request.name, request.shown);
  request.reader = reader;
  std::string problem;
  if (!wait_setting(request.wait_ms, problem))
    return refuse(request.shown, problem);

  auto session = std::make_unique<Session>();
  session->path = request.shown;
  session->reader = reader;
  session->engine = engine.open(request, session->identity, problem);
  if (session->engine == nullptr) return refuse(request.shown, problem);
  if (std::string none = session->engine->no_store(); !none.empty()) {
    set_last_error(request.shown, "there is no store here: " + none);
    return RECORD_STORE_ABSENT;
  }
  session->note = session->engine->note();
  if (!reader) {
    int64_t highest = 0;
    if (int rc = session->engine->highest_group(highest))
      return refuse(request.shown, session->engine->reason(rc));
    session->first_added_group = highest + 1;
  }

  Session *opened = session.get();
  {
    std::lock_guard<std::mutex> lock(session_table_lock());
    if (!add_session(session))
      return refuse(request.shown,
                    "too many stores are open in this process (at most " +
                        std::to_string(kMaxSessions) + ")");
  }
  *handle = opened->handle;
  // A reader's engine may have opened the store with a warning.
  if (problem.empty())
    clear_last_error();
  else
    set_last_error(request.shown, problem);
  return RECORD_STORE_OK;
}

}  // namespace

int32_t store_open(uint32_t *handle) {
  return open_session(nullptr, false, handle);
}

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
  return session->engine->commit();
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
