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
  request.shown = shown_store_name(request.name);
  request.reader = reader;
  std::string problem;
  if (!wait_setting(request.wait_ms, problem))
    return refuse(request.shown, problem);

  auto session = std::make_unique<Session>();
  session->path = request.shown;
  session->reader = reader;
  EngineOpener open_engine =
      is_server_uri(request.name) ? open_postgres_engine : open_sqlite_engine;
  session->engine = open_engine(request, session->identity, problem);
  if (session->engine == nullptr) return refuse(request.shown, problem);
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

extern "C" int32_t record_store_open_reader(const char *path,
                                            uint32_t *handle) {
  return record_store::open_session(path, true, handle);
}
