// record_store_describe_run, record_store_visit_sessions and
// record_store_visit_session: what a host tells the store of its run, and
// the recorded sessions read back.
#include <limits>
#include <vector>

#include "failure_text.h"
#include "record_store_host.h"
#include "session_table.h"

using namespace record_store;

namespace {

constexpr int kSessionsPerRead = 64;

// Unlike fail_read, this leaves a writer's session usable: having no history is no failure of the
// database.
int32_t no_history(Session &session) {
  set_last_error(session.path, "this store keeps no history of sessions");
  return RECORD_STORE_FAILED;
}

}  // namespace

extern "C" int32_t record_store_describe_run(uint32_t handle,
                                             const record_store_run *run) {
  if (run == nullptr || (run->script_count > 0 && run->scripts == nullptr))
    return RECORD_STORE_BAD_ARGUMENT;
  // Every name is checked before the session is touched, so a bad argument leaves an earlier
  // description as it was.
  for (uint32_t i = 0; i < run->script_count; i++)
    if (run->scripts[i].name == nullptr) return RECORD_STORE_BAD_ARGUMENT;
  return on_writable_session(handle, [&](Session &session) {
    RunHistory &history = session.history;
    history.program = run->program != nullptr ? run->program : "";
    history.lines_read = run->lines_read;
    // A second call replaces the scripts of the first instead of adding to them.
    history.scripts.clear();
    for (uint32_t i = 0; i < run->script_count; i++) {
      const record_store_script &script = run->scripts[i];
      history.scripts.push_back(
          {script.name, script.size,
           script.digest != nullptr ? script.digest : ""});
    }
    return RECORD_STORE_OK;
  });
}

// The sessions are read a batch at a time, each batch in one read of the
// store, and handed on after it; a writer sees its own store, a reader
// each batch as one commit left it.
extern "C" int32_t record_store_visit_sessions(
    uint32_t handle, uint32_t limit, record_store_session_visitor on_session,
    void *context) {
  Session *session = find_session(handle);
  if (session == nullptr) return RECORD_STORE_BAD_HANDLE;
  if (session->failed) return RECORD_STORE_FAILED;
  // A limit of 0 means no limit. With limit 70 the first batch can hand on 64 entries, and the
  // second is still read in full size but stops after 6.
  uint64_t left = limit == 0 ? std::numeric_limits<uint64_t>::max() : limit;
  int64_t before = std::numeric_limits<int64_t>::max();
  std::vector<HistoryEntry> entries;
  std::vector<record_store_script> scripts;
  while (left > 0) {
    entries.clear();
    int64_t walk = -1;
    int rc = session->engine->in_walk_snapshot(walk, [&] {
      return session->engine->sessions_before(before, kSessionsPerRead,
                                              entries);
    });
    // Ended before the result is looked at, so a failed read ends its walk too, and the visitor
    // never runs inside one.
    session->engine->end_walk(walk);
    if (rc == kNoHistory) return no_history(*session);
    if (rc != kDone) return fail_read(*session, rc);
    for (const HistoryEntry &entry : entries) {
      scripts.clear();
      for (const ScriptRun &script : entry.scripts)
        scripts.push_back(
            {script.name.c_str(), script.size, script.digest.c_str()});
      // The entry only borrows its strings and scripts from the two vectors, so its pointers hold
      // just for the visitor's call. The scripts are complete by now, as growing the vector later
      // could move them.
      record_store_session_entry shown{
          entry.serial,         entry.started.c_str(),
          entry.ended.c_str(),  entry.host.c_str(),
          entry.user.c_str(),   entry.program.c_str(),
          entry.lines_read,     entry.groups_added,
          entry.items_added,    static_cast<uint32_t>(scripts.size()),
          scripts.data()};
      if (on_session != nullptr) {
        // Any result but 0 ends the walk and goes back to the caller unchanged.
        if (int stop = on_session(context, &shown)) return stop;
        // The visitor may have closed this session, which would leave the pointer dangling, so the
        // handle is looked up again before the engine is used for another batch.
        if (find_session(handle) != session) return RECORD_STORE_BAD_HANDLE;
      }
      // The last serial handed on bounds the next batch, which carries on from there.
      before = entry.serial;
      if (--left == 0) break;
    }
    // A short batch was the last. When the entries end exactly on a full batch, one more read
    // comes back empty and stops here.
    if (entries.size() < static_cast<size_t>(kSessionsPerRead)) break;
  }
  return RECORD_STORE_OK;
}
