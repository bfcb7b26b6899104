// Lookups of items in a group the store held before the session.
//
// A script that is applied again looks its items up in rising order of
// number, as a rule.  Rather than search the table from its root for each,
// the cursor reads along the group's numbers and answers every lookup ahead
// of it from where it stands; one that jumps back, or far ahead, searches
// afresh.  Whatever changes the items table must stop() the cursor first.
#pragma once

#include <sqlite3.h>

#include <cstdint>

namespace record_store {

class NumberCursor {
 public:
  // numbers_from: ?1 group, ?2 number -> the numbers of the group from
  // there on, rising.
  void attach(sqlite3_stmt *numbers_from) { query_ = numbers_from; }

  // Whether the group has an item with this number.  Returns an SQLite
  // result code.
  int find(uint32_t group, int32_t number, bool &present);

  void stop();

 private:
  int seek(uint32_t group, int32_t number);
  int advance();

  sqlite3_stmt *query_ = nullptr;
  bool active_ = false;
  uint32_t group_ = 0;
  // The group has no number in [probe_, at_), and at_ itself unless
  // exhausted_: then it has none from probe_ on.
  int64_t probe_ = 0;
  int64_t at_ = 0;
  bool exhausted_ = false;
};

}  // namespace record_store
