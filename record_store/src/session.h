// One open store: its connection and prepared statements, what it knows of
// the groups it deals with, and the group or item it has begun.
#pragma once

#include <sqlite3.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "drafts.h"
#include "item_batch.h"
#include "number_cursor.h"
#include "statements.h"

namespace record_store {

// A group this session added: the store held nothing of it before, so the
// items table holds only what this session put in, and the highest number
// it put in is known.
struct AddedGroup {
  bool has_items;
  int32_t highest_number;

  // Whether the number is above every number this session put in the
  // table: then the table cannot have it.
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
  // Finalizes the statements and closes the connection, which rolls back a
  // transaction still open.
  ~Session();
  Session(const Session &) = delete;
  Session &operator=(const Session &) = delete;

  uint32_t handle = 0;
  bool reader = false;
  bool discard = false;
  bool made_file = false;  // there was no store before this session made it
  // The database failed; the session can only be closed, storing nothing.
  bool failed = false;
  sqlite3 *db = nullptr;
  Statements statements{};
  std::string path;  // as the user named it, for messages
  dev_t device = 0;  // which file it is, to refuse a second session on it
  ino_t inode = 0;
  int wait_ms = 0;
  // What marks this session in the file (commit_outcome.h), once marked:
  // before its first change.
  bool marked = false;
  int64_t token = 0;

  uint32_t current_group = 0;  // 0: none yet
  uint32_t known_group = 0;    // the last group seen to exist
  // Groups with this id or higher were added by this session; the one with
  // id first_added_group + i is added_groups[i].
  int64_t first_added_group = 0;
  std::vector<AddedGroup> added_groups;
  NumberCursor numbers;  // item lookups in the groups that were there
  ItemBatch batch;       // saved items on their way into the table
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

  Begun begun = Begun::nothing;
  GroupDraft group{};
  ItemDraft item{};
};

// Marks the session failed after the database gave result rc, and says so
// in record_store_last_error().  Returns RECORD_STORE_FAILED.
int32_t fail_session(Session &session, int rc);

// Why a count or a walk could not read the store, after the database gave
// result rc: a writer's session fails with it (fail_session), a reader just
// says so in record_store_last_error().  Returns RECORD_STORE_FAILED.
int32_t fail_read(Session &session, int rc);

// Marks the session in the file before its first change.  Returns an
// SQLite result code.
int mark_before_change(Session &session);

// The record of a group that this session added, or null for any other.
AddedGroup *added_group(Session &session, uint32_t id);

// Puts the saved items still in the batch into the table; call before
// anything reads the whole items table.  Returns an SQLite result code.
int flush_items(Session &session);

// Notes that this session has just added the group with this id.
void note_added_group(Session &session, int64_t id);

// Whether a group with this id exists: RECORD_STORE_OK, _NO_GROUP, or
// _FAILED when the database could not tell.
int32_t confirm_group(Session &session, uint32_t id);

}  // namespace record_store
