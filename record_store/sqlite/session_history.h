// The sessions a store file records (schema.h, version 5), and the records
// each added.  The queries are prepared when first used: a reader may be
// reading a file of an older schema, which has no history, so that every
// record in it belongs to no session.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <vector>

#include "engine.h"

namespace record_store {

class SessionHistory {
 public:
  explicit SessionHistory(sqlite3 *db) : db_(db) {}
  ~SessionHistory();
  SessionHistory(const SessionHistory &) = delete;
  SessionHistory &operator=(const SessionHistory &) = delete;

  // Fills in the row of the session that holds the store, marked in the
  // file already (commit_outcome.h), and adds its scripts.  An SQLite
  // result code.
  int record(const RunHistory &run);

  // Up to room recorded sessions below this serial, newest first; none in
  // a file without history.  An SQLite result code.
  int sessions_before(int64_t before, int room, std::vector<HistoryEntry> &out);

  // Whether the file has history; rc: an SQLite result code of a failure
  // to find out.
  bool present(int &rc);
  // With the session's serial bound (0: no session), as the engine's
  // next_group and items_after are, but for that session's records:
  // ?1 after this id -> id, code, text of the next group it added or added
  // items to; ?1 group, ?2 after this number, ?3 at most -> number, text,
  // type, value0, value1, value2 of the items it added.  Only when present().
  sqlite3_stmt *groups_of(int64_t serial);
  sqlite3_stmt *items_of(int64_t serial);

 private:
  int read_scripts(HistoryEntry &entry);

  sqlite3 *db_;
  bool tried_ = false;
  bool present_ = false;
  sqlite3_stmt *sessions_ = nullptr;
  sqlite3_stmt *scripts_ = nullptr;
  sqlite3_stmt *groups_of_ = nullptr;
  sqlite3_stmt *items_of_ = nullptr;
};

}  // namespace record_store
