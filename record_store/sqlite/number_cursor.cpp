#include "number_cursor.h"

namespace record_store {
namespace {

// Rows to step over before a fresh search is the cheaper way forward.
constexpr int kMostSteps = 32;
// Enough to judge how dense a group's numbers are, and small enough that
// the judgement cannot overflow: numbers span at most 2^32.
constexpr int64_t kMostPassed = int64_t{1} << 20;

}  // namespace

int NumberCursor::find(uint32_t group, int32_t number, bool &present) {
  bool here = active_ && group == group_;
  bool ahead = here && number >= probe_;
  bool stepped = false;
  for (int steps = 0; ahead && !exhausted_ && at_ < number; steps++) {
    if (steps == kMostSteps || (steps == 0 && far_ahead(number))) {
      ahead = false;
      break;
    }
    int rc = advance();
    if (rc != SQLITE_OK) return rc;
    stepped = true;
  }
  // With nothing left ahead there is nothing to keep the cursor for: a
  // lookup behind it moves it back, which widens the numbers known to be
  // absent.  A group filled in random order then costs a search only for
  // each new lowest number, not for every other lookup.
  if (!ahead && here && !jumped_ && !exhausted_) {
    // Steps taken passed numbers that are there: none is left between the
    // probe and where the cursor stands.
    if (stepped && probe_ < at_) probe_ = at_;
    jumped_ = true;
    return look_up_alone(group, number, present);
  }
  jumped_ = false;
  if (!ahead) {
    int rc = seek(group, number);
    if (rc != SQLITE_OK) return rc;
    stepped = true;
  }
  // Without steps, none lies in [probe_, at_) still.
  if (stepped) probe_ = number;
  present = !exhausted_ && at_ == number;
  return SQLITE_OK;
}

// Judged by how closely the numbers passed since the seek lay: a group
// whose numbers are dense, looked up far ahead, would have the cursor step
// over rows that the next lookups, back where it stood, want.
bool NumberCursor::far_ahead(int64_t number) const {
  if (passed_ < kMostSteps) return false;
  return (number - at_) * passed_ > kMostSteps * (at_ - seek_at_);
}

int NumberCursor::look_up_alone(uint32_t group, int32_t number,
                                bool &present) {
  sqlite3_reset(exists_);
  sqlite3_bind_int64(exists_, 1, group);
  sqlite3_bind_int(exists_, 2, number);
  int rc = sqlite3_step(exists_);
  sqlite3_reset(exists_);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return rc;
  present = rc == SQLITE_ROW;
  return SQLITE_OK;
}

void NumberCursor::stop() {
  if (active_) sqlite3_reset(query_);
  active_ = false;
}

int NumberCursor::seek(uint32_t group, int32_t number) {
  stop();
  sqlite3_bind_int64(query_, 1, group);
  sqlite3_bind_int(query_, 2, number);
  active_ = true;
  group_ = group;
  exhausted_ = false;
  int rc = advance();
  seek_at_ = at_;
  passed_ = 0;
  return rc;
}

int NumberCursor::advance() {
  int rc = sqlite3_step(query_);
  if (rc == SQLITE_ROW) {
    at_ = sqlite3_column_int64(query_, 0);
    if (passed_ < kMostPassed) passed_++;
    return SQLITE_OK;
  }
  if (rc == SQLITE_DONE) {
    exhausted_ = true;
    return SQLITE_OK;
  }
  stop();
  return rc;
}

}  // namespace record_store
