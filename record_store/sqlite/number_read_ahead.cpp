#include "number_read_ahead.h"

#include <algorithm>

namespace record_store {
namespace {

// What the keys statement's ?3 is (sqlite3_bind_pointer).
constexpr const char *kReadingType = "record_store_reading";

// A power of two: 2 MiB.  While a batch of scattered items goes in (some
// 30 ms for 8192 items over a million), the caller takes keys from what
// was read before: the ring holds what lead the reading has by then.
constexpr size_t kRingKeys = 262144;
static_assert((kRingKeys & (kRingKeys - 1)) == 0);
// The worker hands keys over this many at a time, the first few at once,
// as a lookup waits for them.
constexpr size_t kFirstKeys = 8;
constexpr size_t kHandedKeys = 128;
// The caller hands slots back this often, so the worker need not wait for
// the ring to empty.
constexpr size_t kReleasedKeys = 2048;
// Keys one lookup takes before it is searched for on its own instead: a
// lookup far ahead in a large group.
constexpr size_t kMostPassed = 16384;
// The last keys taken that are kept: 512 KiB at most.
constexpr size_t kMostKept = 65536;
// Keys of items put in while the reading goes on: 512 KiB at most.
constexpr size_t kMostAdded = 65536;

}  // namespace

NumberReadAhead::NumberReadAhead() : ring_(new uint64_t[kRingKeys]) {
  kept_.reserve(1024);
}

void NumberReadAhead::attach(sqlite3_stmt *in_group,
                             sqlite3_stmt *after_group,
                             sqlite3_stmt *item_exists,
                             SessionWorker &worker) {
  in_group_ = in_group;
  after_group_ = after_group;
  exists_ = item_exists;
  worker_ = &worker;
  for (sqlite3_stmt *keys : {in_group_, after_group_})
    sqlite3_bind_pointer(keys, 3, this, kReadingType, nullptr);
}

int NumberReadAhead::find(uint32_t group, int32_t number, bool &present) {
  uint64_t wanted = key(group, number);
  // While a batch goes in, the worker has the connection: the keys read
  // may do meanwhile.
  bool may_wait = !worker_->busy() || worker_->running(*this);
  if (!may_wait && worker_->finished()) {
    if (int rc = worker_->wait()) return rc;
    may_wait = true;
  }
  for (;;) {
    if (reading_ && wanted >= from_) {
      int rc = SQLITE_OK;
      if (from_reading(wanted, may_wait, present, rc)) {
        if (rc == SQLITE_OK && !present) present = added(wanted);
        after_alone_ = false;
        return rc;
      }
    }
    if (may_wait) break;
    if (int rc = worker_->wait()) return rc;
    may_wait = true;
  }
  // A second lookup in a row rising within a group begins a run.
  if (after_alone_ && wanted > alone_ && group_of(alone_) == group) {
    after_alone_ = false;
    start(wanted);
    bool gave_up = false;
    return advance_to(wanted, true, present, gave_up);
  }
  after_alone_ = true;
  alone_ = wanted;
  return look_up_alone(group, number, present);
}

// Answers from the keys read, unless the lookup is too far from them; rc:
// a read that failed.
bool NumberReadAhead::from_reading(uint64_t wanted, bool may_wait,
                                   bool &present, int &rc) {
  // A script applied again: the next key read is the one wanted, in the
  // group at hand.
  if (wanted > reached_ && taken_ != seen_ && !kept_.empty() &&
      kept_.size() < kMostKept) {
    uint64_t next = ring_[taken_ & (kRingKeys - 1)];
    if (next >= wanted && group_of(next) == group_of(reached_) &&
        ((taken_ + 1) & (kReleasedKeys - 1)) != 0) {
      taken_++;
      kept_.push_back(next);
      reached_ = next;
      present = next == wanted;
      return true;
    }
  }
  if (at_hand(wanted, present)) return true;
  if (wanted <= reached_ || group_of(wanted) > uint64_t{group_of(reached_)} + 1)
    return false;
  bool gave_up = false;
  rc = advance_to(wanted, may_wait, present, gave_up);
  return rc != SQLITE_OK || !gave_up;
}

bool NumberReadAhead::added(uint64_t wanted) const {
  return !added_.empty() &&
         std::binary_search(added_.begin(), added_.end(), wanted);
}

// Between from_ and reached_, and past it once every key is taken.
bool NumberReadAhead::at_hand(uint64_t wanted, bool &present) {
  if (wanted > reached_) {
    present = false;
    return exhausted_;
  }
  uint64_t first = kept_.empty() ? reached_ : kept_.front();
  if (wanted < first) {
    present = false;
    return wanted > gap_;
  }
  // Lookups behind reached_ mostly rise too: after an item added ahead.
  size_t at = hint_;
  if (at >= kept_.size() || kept_[at] < wanted ||
      (at > 0 && kept_[at - 1] >= wanted))
    at = static_cast<size_t>(
        std::lower_bound(kept_.begin(), kept_.end(), wanted) -
        kept_.begin());
  present = at < kept_.size() && kept_[at] == wanted;
  hint_ = present ? at + 1 : at;
  return true;
}

int NumberReadAhead::advance_to(uint64_t wanted, bool may_wait,
                                bool &present, bool &gave_up) {
  present = false;
  for (size_t passed = 0; passed < kMostPassed; passed++) {
    uint64_t next = 0;
    switch (take(may_wait, next)) {
      case Next::end: exhausted_ = true; return SQLITE_OK;
      case Next::not_yet: gave_up = true; return SQLITE_OK;
      case Next::failed: {
        int rc = result_;
        stop();
        return rc;
      }
      case Next::key: break;
    }
    keep(next);
    reached_ = next;
    if (next >= wanted) {
      present = next == wanted;
      return SQLITE_OK;
    }
  }
  gave_up = true;
  return SQLITE_OK;
}

// The older half of the keys kept goes once they are too many.
void NumberReadAhead::keep(uint64_t next) {
  if (kept_.size() == kMostKept) {
    size_t half = kMostKept / 2;
    gap_ = kept_[half - 1];
    kept_.erase(kept_.begin(),
                kept_.begin() + static_cast<std::ptrdiff_t>(half));
    hint_ = hint_ >= half ? hint_ - half : 0;
  }
  kept_.push_back(next);
}

NumberReadAhead::Next NumberReadAhead::take(bool may_wait, uint64_t &next) {
  if (taken_ == seen_) {
    if (!may_wait) return Next::not_yet;
    Next refilled = refill();
    if (refilled != Next::key) return refilled;
  }
  next = ring_[taken_ & (kRingKeys - 1)];
  taken_++;
  if ((taken_ & (kReleasedKeys - 1)) == 0) {
    bool idle;
    {
      std::lock_guard<std::mutex> hold(lock_);
      released_ = taken_;
      seen_ = written_;
      idle = !job_running_ && !ended_;
      if (worker_waiting_) moved_.notify_all();
    }
    if (idle && may_wait) resume();
  }
  return Next::key;
}

NumberReadAhead::Next NumberReadAhead::refill() {
  std::unique_lock<std::mutex> hold(lock_);
  released_ = taken_;
  if (worker_waiting_) moved_.notify_all();
  for (;;) {
    seen_ = written_;
    if (seen_ != taken_) return Next::key;
    if (ended_) return result_ == SQLITE_OK ? Next::end : Next::failed;
    if (!job_running_) {
      hold.unlock();
      resume();
      hold.lock();
      continue;
    }
    caller_waiting_ = true;
    moved_.wait(hold);
    caller_waiting_ = false;
  }
}

// The job has ended, or was never started: it goes on where it stopped.
void NumberReadAhead::resume() {
  if (worker_->running(*this)) worker_->wait();  // its result is in result_
  give_way_.store(false, std::memory_order_relaxed);
  {
    std::lock_guard<std::mutex> hold(lock_);
    job_running_ = true;
  }
  worker_->start(*this);
}

void NumberReadAhead::read_from(uint64_t from) {
  for (sqlite3_stmt *keys : {in_group_, after_group_})
    sqlite3_bind_int64(keys, 1, group_of(from));
  sqlite3_bind_int(in_group_, 2,
                   static_cast<int32_t>(static_cast<uint32_t>(from) ^
                                        0x80000000u));
  stepping_ = in_group_;
}

void NumberReadAhead::reset_reading() {
  sqlite3_reset(in_group_);
  sqlite3_reset(after_group_);
}

void NumberReadAhead::start(uint64_t from) {
  stop();
  read_from(from);
  {
    std::lock_guard<std::mutex> hold(lock_);
    written_ = released_ = 0;
    ended_ = false;
    result_ = SQLITE_OK;
  }
  taken_ = seen_ = 0;
  from_ = from;
  reached_ = gap_ = from - 1;
  exhausted_ = false;
  kept_.clear();
  reading_ = true;
  resume();
}

void NumberReadAhead::stop() {
  if (!reading_) return;
  if (worker_->running(*this)) worker_->wait();
  reset_reading();
  reading_ = false;
  kept_.clear();
  added_.clear();
}

void NumberReadAhead::going_in(const ItemDraft *items, size_t count) {
  if (!reading_) return;
  size_t written;
  bool ended;
  int result;
  {
    std::lock_guard<std::mutex> hold(lock_);
    written = written_;
    ended = ended_;
    result = result_;
  }
  if (result != SQLITE_OK || added_.size() + count > kMostAdded) {
    stop();
    return;
  }
  seen_ = written;
  // The statement's place in the table does not outlast the change: the
  // reading is to go on after the last key read.  Past the table's end,
  // the batch's keys say all there is.
  if (!ended) {
    reset_reading();
    if (written != 0) {
      uint64_t last = ring_[(written - 1) & (kRingKeys - 1)];
      if (last == UINT64_MAX) {
        std::lock_guard<std::mutex> hold(lock_);
        ended_ = true;
      } else {
        read_from(last + 1);
      }
    }
  }
  size_t before = added_.size();
  for (size_t i = 0; i < count; i++)
    added_.push_back(key(items[i].group, items[i].number));
  std::sort(added_.begin() + static_cast<std::ptrdiff_t>(before), added_.end());
  std::inplace_merge(added_.begin(),
                     added_.begin() + static_cast<std::ptrdiff_t>(before),
                     added_.end());
}

int NumberReadAhead::look_up_alone(uint32_t group, int32_t number,
                                   bool &present) {
  // The reading gives way; a read of its that failed waits in result_.
  if (worker_->running(*this)) worker_->wait();
  sqlite3_reset(exists_);
  sqlite3_bind_int64(exists_, 1, group);
  sqlite3_bind_int(exists_, 2, number);
  int rc = sqlite3_step(exists_);
  sqlite3_reset(exists_);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return rc;
  present = rc == SQLITE_ROW;
  return SQLITE_OK;
}

int NumberReadAhead::run() {
  bool waits = worker_->on_thread();
  std::unique_lock<std::mutex> hold(lock_);
  size_t written = written_;
  int rc = SQLITE_OK;
  bool end = false;
  while (!end && !give_way_.load(std::memory_order_relaxed)) {
    size_t room = kRingKeys - (written - released_);
    if (room == 0) {
      // Full: the caller hands slots back as it takes keys.
      if (!waits) break;
      worker_waiting_ = true;
      moved_.wait(hold);
      worker_waiting_ = false;
      continue;
    }
    hold.unlock();
    // One step takes the keys of many rows (take_key).
    sink_at_ = written;
    sink_end_ =
        written + std::min(room, written == 0 ? kFirstKeys : kHandedKeys);
    int step = sqlite3_step(stepping_);
    if (step == SQLITE_DONE && stepping_ == in_group_) {
      stepping_ = after_group_;
    } else if (step != SQLITE_ROW) {
      end = true;
      if (step != SQLITE_DONE) rc = step;
    }
    written = sink_at_;
    hold.lock();
    written_ = written;
    if (end) {
      ended_ = true;
      result_ = rc;
    }
    if (caller_waiting_) moved_.notify_all();
  }
  job_running_ = false;
  if (caller_waiting_) moved_.notify_all();
  return rc;
}

// Each row the reading passes, in the worker's step: its key goes into the
// ring, and the row is let through, which ends the step, once the keys to
// hand over are in or the job is to give way.  Rows handed out one by one,
// with a column call for each half of the key, cost a sixth more.
void NumberReadAhead::take_key(sqlite3_context *context, int,
                               sqlite3_value **argv) {
  // The pointer's type is checked by name at the first row only: the
  // statement keeps it for the rows after, as ?3 does not change.
  auto *reading =
      static_cast<NumberReadAhead *>(sqlite3_get_auxdata(context, 0));
  if (reading == nullptr) {
    reading = static_cast<NumberReadAhead *>(
        sqlite3_value_pointer(argv[0], kReadingType));
    if (reading == nullptr) {
      sqlite3_result_error(context, "record_store_take_key: no reading", -1);
      return;
    }
    sqlite3_set_auxdata(context, 0, reading, nullptr);
  }
  reading->ring_[reading->sink_at_++ & (kRingKeys - 1)] =
      key(static_cast<uint32_t>(sqlite3_value_int64(argv[1])),
          static_cast<int32_t>(sqlite3_value_int64(argv[2])));
  sqlite3_result_int(context,
                     reading->sink_at_ == reading->sink_end_ ||
                         reading->give_way_.load(std::memory_order_relaxed));
}

int NumberReadAhead::register_key_taker(sqlite3 *db) {
  // Direct only: no view or trigger in a file can call it.
  return sqlite3_create_function_v2(db, "record_store_take_key", 3,
                                    SQLITE_UTF8 | SQLITE_DIRECTONLY, nullptr,
                                    &take_key, nullptr, nullptr, nullptr);
}

void NumberReadAhead::give_way() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    give_way_.store(true, std::memory_order_relaxed);
  }
  moved_.notify_all();
}

}  // namespace record_store
