// One open store: its engine, what it knows of the groups it deals with,
// and the group or item it has begun.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "drafts.h"
#include "engine.h"
#include "history.h"

namespace record_store {

// A group this session added: the store held nothing of it before, so the
// numbers this session gave its items are all the numbers it has.
struct AddedGroup {
  bool has_items;
  int32_t highest_number;

  // Whether the number is above every number this session gave: then the
  // group cannot have it.
  bool lacks(int32_t number) const {
    return !has_items || number > highest_number;
  }
  void note_number(int32_t number) {
    if (lacks(number)) {
      has_items = true;
      highest_number = number;
    }
  }
};

struct Session {
  Session() = default;
  Session(const Session &) = delete;
  Session &operator=(const Session &) = delete;

  uint32_t handle = 0;
  bool reader = false;
  bool discard = false;
  // The database failed; the session can only be closed, storing nothing.
  bool failed = false;
  // Closing its connection rolls back a transaction still open.
  std::unique_ptr<Engine> engine;
  std::string path;      // as the user named it, fit for messages
  std::string identity;  // which store it is, to refuse a second session
  std::string note;      // the engine's, for record_store_note()

  uint32_t current_group = 0;  // 0: none yet
  uint32_t known_group = 0;    // the last group seen to exist
  // Groups with this id or higher were added by this session; the one with
  // id first_added_group + i is added_groups[i].
  int64_t first_added_group = 0;
  std::vector<AddedGroup> added_groups;
  // What this session added; the counts at its start once asked for.
  int64_t groups_added = 0;
  int64_t items_added = 0;
  bool counted = false;
  int64_t groups_at_start = 0;
  int64_t items_at_start = 0;
  // The item that the last item_lookup found missing, while nothing has been
  // saved since: saving it needs no check.
  bool missing_known = false;
  uint32_t missing_group = 0;
  int32_t missing_number = 0;

  // What it records of itself when kept (history.h).
  RunHistory history;

  Begun begun = Begun::nothing;
  GroupDraft group{};
  ItemDraft item{};
};

// Marks the session failed after the engine gave result rc, and says so
// in record_store_last_error().  Returns RECORD_STORE_FAILED.
int32_t fail_session(Session &session, int rc);

// After an operation on this handle threw (ran out of memory, mostly): a
// writer's session fails, storing nothing, and record_store_last_error()
// says why.  Allocates nothing.  Returns RECORD_STORE_FAILED.
int32_t fail_on_exception(uint32_t handle, const std::exception &error);

// Why a count or a walk could not read the store, after the engine gave
// result rc: a writer's session fails with it (fail_session), a reader just
// says so in record_store_last_error().  Returns RECORD_STORE_FAILED.
int32_t fail_read(Session &session, int rc);

// The record of a group that this session added, or null for any other.
AddedGroup *added_group(Session &session, uint32_t id);

// Notes that this session has just added the group with this id.
void note_added_group(Session &session, int64_t id);

// Whether a group with this id exists: RECORD_STORE_OK, _NO_GROUP, or
// _FAILED when the database could not tell.
int32_t confirm_group(Session &session, uint32_t id);

}  // namespace record_store
