// What a session asks of the database that keeps the store.  The session
// logic (handles, call order, drafts, failures) lives above this, once; each
// kind of database is an engine below it, in a folder of its own: SQLite
// files (sqlite/) and PostgreSQL servers (postgres/).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "drafts.h"
#include "history.h"
#include "record_store_host.h"

namespace record_store {

// Engine results: kDone, kDuplicate, or a failure of the engine's own
// numbering (never 0 or -1), which reason() puts into words.
constexpr int kDone = 0;
// An insert refused because the store holds that code or number already.
constexpr int kDuplicate = -1;
// A walk's read that found the store changed by another session's commit
// since the walk's first read.
constexpr int kOvertaken = -2;
// The engine keeps no history of sessions.
constexpr int kNoHistory = -3;

// One record of a walk: a group, or an item of the group before it.
struct Visited {
  bool is_group;
  record_store_group group;
  record_store_item item;
};

class Engine {
 public:
  virtual ~Engine() = default;

  // The id of the group with this code; found is false when none has it.
  virtual int find_group(const char *code, uint32_t &id, bool &found) = 0;
  virtual int group_exists(uint32_t id, bool &exists) = 0;
  // Stores the group and gives its id; kDuplicate when the code is taken.
  virtual int insert_group(const GroupDraft &group, uint32_t &id) = 0;
  // The highest group id stored, 0 for none.
  virtual int highest_group(int64_t &id) = 0;

  virtual int has_item(uint32_t group, int32_t number, bool &present) = 0;
  // The same in a group this session added, which holds only the items
  // this session saved in it.
  virtual int has_added_item(uint32_t group, int32_t number, bool &present) {
    return has_item(group, number, present);
  }
  // Stores an item that the group is known to lack: it may wait in a batch
  // until something reads the items or the session ends.
  virtual int add_missing_item(const ItemDraft &item) = 0;
  // Stores an item that may be there already: kDuplicate when it is.
  virtual int insert_item(const ItemDraft &item) = 0;

  // Counts and walks, as the session sees the store.
  virtual int count(int64_t *groups, int64_t *items) = 0;
  // read() runs the reads of one batch of a walk, which must see one state
  // of the store, the same as the walk's earlier batches did (else
  // kOvertaken); for a writer its whole session is that state already.
  // walk is the engine's note of the walk, -1 before its first batch.
  virtual int in_walk_snapshot(int64_t &walk,
                               const std::function<int()> &read) = 0;
  // The walk is over, however it ended.
  virtual void end_walk(int64_t &walk) { (void)walk; }
  // The first group after this id; found is false when there is none.
  virtual int next_group(int64_t after, record_store_group &group,
                         bool &found) = 0;
  // Up to room items of the group after this number, in order of number.
  virtual int items_after(uint32_t group, int64_t after, int room,
                          std::vector<Visited> &out) = 0;
  // Those of the group's items that have these numbers, which rise, in
  // order of number.
  virtual int items_numbered(uint32_t group, const int32_t *numbers,
                             size_t count, std::vector<Visited> &out) = 0;

  // History (history.h).  Records the session before its commit, in its
  // transaction: kDone, or a failure of the engine.
  virtual int keep_history(const RunHistory &run) {
    (void)run;
    return kDone;
  }
  // Up to room recorded sessions with serials below before, newest first.
  virtual int sessions_before(int64_t before, int room,
                              std::vector<HistoryEntry> &out) {
    (void)before, (void)room, (void)out;
    return kNoHistory;
  }
  // next_group and items_after for the records the session with this
  // serial added (0: those of no session): groups it added or added items
  // to, and the items it added.
  virtual int next_group_of(int64_t serial, int64_t after,
                            record_store_group &group, bool &found) {
    (void)serial, (void)after, (void)group, (void)found;
    return kNoHistory;
  }
  virtual int items_of_after(int64_t serial, uint32_t group, int64_t after,
                             int room, std::vector<Visited> &out) {
    (void)serial, (void)group, (void)after, (void)room, (void)out;
    return kNoHistory;
  }

  // Ends a writer's session, storing all it added: RECORD_STORE_OK, or
  // another RECORD_STORE_* result with record_store_last_error() saying
  // what became of the session.
  virtual int32_t commit() = 0;
  // Ends a writer's session, storing nothing.
  virtual void roll_back() = 0;
  // Whether commit() got as far as asking the database to commit: before
  // that, nothing of the session can be stored.
  virtual bool commit_tried() const = 0;

  // Why the engine gave result rc, in words for a user.
  virtual std::string reason(int rc) = 0;

  // What a user reading through this session should know of where it
  // reads (a standby, say), or "".
  virtual std::string note() const { return ""; }

  // For a reader: why there is no store where it looked (a database with
  // none in it), or "" when there is one.
  virtual std::string no_store() const { return ""; }
};

// What store_open and record_store_open_reader hand an engine to open.
struct EngineRequest {
  std::string name;  // the store as the user named it
  std::string shown; // the same, fit to be shown in messages
  bool reader;
  int wait_ms;
};

// Opens the store for a session.  Null with problem set when it cannot;
// when it can, problem is empty, or for a reader what the host should warn
// about (what the reader passes over and a writer would refuse).
// identity: what tells this store from every other, so that one process
// never holds two sessions on the same store.
using EngineOpener = std::unique_ptr<Engine> (*)(const EngineRequest &,
                                                 std::string &identity,
                                                 std::string &problem);

// A kind of database that keeps stores: one row of the table in
// store_name.cpp.  claims gives the name fit to be shown in messages when
// stores of that name are this engine's, and nothing when they are not.
struct EngineKind {
  std::optional<std::string> (*claims)(const std::string &name);
  EngineOpener open;
};

// The engine that keeps the store of this name, the first that claims it;
// shown is the name fit to be shown.
const EngineKind &engine_for(const std::string &name, std::string &shown);
// The engine of SQLite files, which takes every name no other claims.
const EngineKind &file_engine();

// Whether this process has a writer's session on the store with this
// identity; an engine asks before it waits for the store.
bool has_session_on(const std::string &identity);

}  // namespace record_store
