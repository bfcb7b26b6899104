// Lookups of items in a group the store held before the session.
//
// A script that is applied again looks its items up in rising order of
// number, as a rule.  Rather than search the table from its root for each,
// the cursor reads along the group's numbers and answers every lookup ahead
// of it from where it stands.  One that jumps back, or far ahead, is looked
// up on its own and the cursor stays, as the next lookup most often carries
// on where it stands (an item added among those already there); a second
// jump in a row moves the cursor.  Whatever changes the items table must
// stop() the cursor first.
#pragma once

#include <sqlite3.h>

#include <cstdint>

namespace record_store {

class NumberCursor {
 public:
  // numbers_from: ?1 group, ?2 number -> the numbers of the group from
  // there on, rising; item_exists: ?1 group, ?2 number -> a row if there.
  void attach(sqlite3_stmt *numbers_from, sqlite3_stmt *item_exists) {
    query_ = numbers_from;
    exists_ = item_exists;
  }

  // Whether the group has an item with this number.  Returns an SQLite
  // result code.
  int find(uint32_t group, int32_t number, bool &present);

  void stop();

 private:
  int seek(uint32_t group, int32_t number);
  int advance();
  int look_up_alone(uint32_t group, int32_t number, bool &present);
  // Whether stepping to number would likely pass more than a few rows.
  bool far_ahead(int64_t number) const;

  sqlite3_stmt *query_ = nullptr;
  sqlite3_stmt *exists_ = nullptr;
  bool jumped_ = false;  // the last lookup was looked up alone
  bool active_ = false;
  uint32_t group_ = 0;
  // The group has no number in [probe_, at_), and at_ itself unless
  // exhausted_: then it has none from probe_ on.
  int64_t probe_ = 0;
  int64_t at_ = 0;
  bool exhausted_ = false;
  // Rows stepped to since the last seek (at most kMostPassed), and the
  // number that seek found.
  int64_t passed_ = 0;
  int64_t seek_at_ = 0;
};

}  // namespace record_store
