// The table, one block a session:
//
//   session 3  2027-01-03T11:46:50Z to 2027-01-03T11:46:51Z  root on vm
//     update-apply 1.0.0: 3 lines read, 1 group added, 2 items added
//     fruit.upd  120 bytes  sha256:5e8f...
//
// and JSON, an array of the sessions, each with its scripts.  The log is
// read in one go and written only once read whole: a read that another
// program's commit overtakes is begun again (read_one_state), so the log
// shows one state of the store.
#include "log_command.h"

#include <cstdlib>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "exit_status.h"
#include "store/one_state_read.h"
#include "store/plugin_library.h"
#include "store/plugin_location.h"
#include "store/reader_handle.h"
#include "store/store_walk.h"
#include "text_bytes.h"

namespace {

using Json = nlohmann::ordered_json;

struct Script {
  std::string name;
  int64_t size;
  std::string digest;
};

// Holds owned copies, so the writers can use them after the store's visit is over. An empty text,
// or a negative lines_read, stands for something the store did not record.
struct Session {
  int64_t serial;
  std::string started, ended, host, user, program;
  int64_t lines_read, groups_added, items_added;
  std::vector<Script> scripts;
};

// The callback read_log() hands to visit_sessions, with its vector as the context. Each call
// appends one Session, so the vector keeps the order in which the store gives them; neither writer
// sorts.
int take_session(void *context, const record_store_session_entry *entry) {
  auto &sessions = *static_cast<std::vector<Session> *>(context);
  Session &session = sessions.emplace_back();
  session = {entry->serial,       entry->started,      entry->ended,
             entry->host,         entry->user,         entry->program,
             entry->lines_read,   entry->groups_added, entry->items_added,
             {}};
  for (uint32_t i = 0; i < entry->script_count; i++)
    session.scripts.push_back({entry->scripts[i].name, entry->scripts[i].size,
                               entry->scripts[i].digest});
  return 0;
}

std::vector<Session> read_log(const StoreHostFunctions &store, uint32_t handle,
                              uint32_t limit) {
  std::vector<Session> sessions;
  read_one_state(store, [&] {
    // This body can run more than once, and an overtaken attempt may already have appended
    // sessions. If it had taken two and the next attempt takes three, the log would show five
    // without this.
    sessions.clear();
    int32_t result =
        store.visit_sessions(handle, limit, take_session, &sessions);
    if (result == 0) return;
    std::string why = store.last_error != nullptr ? store.last_error() : "";
    // The exception type decides what follows: StoreOvertaken is what read_one_state() begins
    // again on, while any other nonzero result becomes a failed read.
    if (result == RECORD_STORE_OVERTAKEN) throw StoreOvertaken(why);
    throw StoreReadError("the store's sessions could not be read" +
                         (why.empty() ? std::string() : ": " + why));
  });
  return sessions;
}

// Adds the plural s except for exactly one: 1 gives "1 line", 0 gives "0 lines".
std::string counted(int64_t n, const char *noun) {
  return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

// "" shown as "?" where the store recorded nothing.
std::string or_unknown(const std::string &text) {
  return text.empty() ? "?" : printable(text);
}

void write_table(const std::vector<Session> &sessions, std::ostream &out) {
  for (const Session &session : sessions) {
    out << "session " << session.serial << "  " << or_unknown(session.started)
        << " to " << or_unknown(session.ended) << "  "
        << or_unknown(session.user) << " on " << or_unknown(session.host)
        << "\n  ";
    if (!session.program.empty()) out << printable(session.program) << ": ";
    // A negative count is left out, but 0 is a real count and prints as "0 lines read".
    if (session.lines_read >= 0)
      out << counted(session.lines_read, "line") << " read, ";
    out << counted(session.groups_added, "group") << " added, "
        << counted(session.items_added, "item") << " added\n";
    for (const Script &script : session.scripts)
      out << "  " << printable(script.name) << "  "
          << counted(script.size, "byte") << "  " << or_unknown(script.digest)
          << '\n';
  }
}

// "name":"..." and, where the string is not exact, "name_hex":"...", as the
// dump's JSON has them.
void add_text(Json &object, const std::string &name, const std::string &bytes) {
  // The JSON library's dump() throws by default on a string that is not valid UTF-8, so such bytes
  // are not stored as they are: the readable form loses the bad ones, and the hex form keeps them
  // exactly.
  if (is_valid_utf8(bytes)) {
    object[name] = bytes;
    return;
  }
  object[name] = utf8_with_replacements(bytes);
  object[name + "_hex"] = hex_digits(bytes);
}

// A text the store did not record is null.
void add_known(Json &object, const std::string &name, const std::string &bytes) {
  if (bytes.empty())
    object[name] = nullptr;
  else
    add_text(object, name, bytes);
}

void write_json(const std::vector<Session> &sessions, std::ostream &out) {
  // Made an array explicitly, because a default Json is null: with no sessions the output is []
  // and not null. The scripts below need the same.
  Json all = Json::array();
  for (const Session &session : sessions) {
    Json object = Json::object();
    object["session"] = session.serial;
    add_known(object, "started", session.started);
    add_known(object, "ended", session.ended);
    add_known(object, "host", session.host);
    add_known(object, "user", session.user);
    add_known(object, "program", session.program);
    object["lines_read"] =
        session.lines_read >= 0 ? Json(session.lines_read) : Json(nullptr);
    object["groups_added"] = session.groups_added;
    object["items_added"] = session.items_added;
    Json scripts = Json::array();
    for (const Script &script : session.scripts) {
      Json entry = Json::object();
      // Goes through add_text() and not add_known(), so an empty name stays "" where an empty
      // digest becomes null.
      add_text(entry, "name", script.name);
      entry["size"] = script.size;
      add_known(entry, "digest", script.digest);
      scripts.push_back(std::move(entry));
    }
    object["scripts"] = std::move(scripts);
    all.push_back(std::move(object));
  }
  out << all.dump(1) << '\n';
}

}  // namespace

int run_log(const Options &options, Diagnostics &diagnostics) {
  std::unique_ptr<PluginLibrary> plugin =
      load_plugin(options.plugin, diagnostics);
  if (!plugin) return kExitFailed;
  const StoreHostFunctions &store = plugin->store();
  // A plug-in may lack either function, and read_log() calls visit_sessions without a test of its
  // own.
  if (store.open_reader == nullptr || store.visit_sessions == nullptr) {
    diagnostics.error("", plugin->store_named() +
                              " keeps no history of sessions that can be read "
                              "(it has no record_store_open_reader or "
                              "record_store_visit_sessions)");
    return kExitFailed;
  }
  // Declared after plugin, so it is destroyed first on each way out, while the plug-in object it
  // was opened from still exists.
  std::unique_ptr<ReaderHandle> reader =
      open_reader(*plugin, options.store, options.wait_ms, diagnostics);
  if (!reader) return kExitFailed;

  std::vector<Session> sessions;
  try {
    sessions = read_log(store, reader->get(), options.limit);
  } catch (const std::runtime_error &e) {
    diagnostics.error("", e.what());
    return kExitFailed;
  }
  if (options.format == DumpFormat::json)
    write_json(sessions, std::cout);
  else
    write_table(sessions, std::cout);
  // Text may still sit in the stream's buffer, so a full disk may show only at this flush. The
  // test also catches a write that failed earlier, since the stream keeps its error state.
  if (!std::cout.flush()) {
    diagnostics.error("", "cannot write to standard output");
    return kExitFailed;
  }
  return kExitApplied;
}
