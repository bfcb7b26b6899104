// record_store_visit: every group in the order it was added, each followed
// by its items in order of number; record_store_visit_items: chosen items
// of one group.
//
// Records are read a few hundred at a time and handed to the visitors only
// after those reads have ended, so a reader holds the file's read lock for
// one such read, never while a visitor runs, and a visitor may call into the
// store.  The walk resumes after the last group and number it delivered,
// and so must move forward with every record: a damaged index that hands
// back a record at or before the last would have it go round for ever, so
// the walk stops there, saying that the store is damaged.
//
// Every record a reader's walk delivers comes from one state of the store:
// the engine either keeps the walk's reads in one snapshot, or checks that
// no other session has committed since the walk's first read, and a walk
// that another session's commit overtakes then stops with
// RECORD_STORE_OVERTAKEN, saying so, rather than mix two states; the caller
// walks again.
#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "failure_text.h"
#include "record_store_host.h"
#include "session_table.h"

using namespace record_store;

namespace {

constexpr int kRecordsPerRead = 256;

// A read that handed back a record at or before the one delivered last.
constexpr int kWentBack = -100;
static_assert(kWentBack != kDone && kWentBack != kOvertaken &&
                  kWentBack != kDuplicate,
              "a result of the walk's own");

class Walk {
 public:
  // serial: only what the session with it added (see
  // record_store_visit_session); -1 for everything.
  Walk(Session &session, uint32_t handle, bool with_items, int64_t serial = -1)
      : session_(session), handle_(handle), with_items_(with_items),
        serial_(serial) {
    records_.reserve(kRecordsPerRead);
  }
  // A visitor may have closed the session it walks.
  ~Walk() {
    if (find_session(handle_) == &session_) session_.engine->end_walk(state_);
  }
  Walk(const Walk &) = delete;
  Walk &operator=(const Walk &) = delete;

  // Reads the next records; an engine result.
  int read_more() {
    records_.clear();
    return session_.engine->in_walk_snapshot(state_, [this] {
      while (static_cast<int>(records_.size()) < kRecordsPerRead &&
             !finished_) {
        int rc = in_group_ ? read_items() : read_next_group();
        if (rc != kDone) return rc;
      }
      return kDone;
    });
  }

  const std::vector<Visited> &records() const { return records_; }
  bool finished() const { return finished_; }

 private:
  int read_next_group() {
    record_store_group group;
    bool found = false;
    if (int rc = serial_ < 0
                     ? session_.engine->next_group(group_, group, found)
                     : session_.engine->next_group_of(serial_, group_, group,
                                                      found))
      return rc;
    if (!found) {
      finished_ = true;
      return kDone;
    }
    if (group.id <= group_) return went_back("group", group_, group.id);
    Visited &visited = records_.emplace_back();
    visited.is_group = true;
    visited.group = group;
    group_ = group.id;
    in_group_ = with_items_;
    number_ = std::numeric_limits<int64_t>::min();
    return kDone;
  }

  int read_items() {
    size_t before = records_.size();
    int room = kRecordsPerRead - static_cast<int>(before);
    uint32_t group = static_cast<uint32_t>(group_);
    if (int rc = serial_ < 0
                     ? session_.engine->items_after(group, number_, room,
                                                    records_)
                     : session_.engine->items_of_after(serial_, group, number_,
                                                       room, records_))
      return rc;
    size_t rows = records_.size() - before;
    for (size_t i = before; i < records_.size(); i++) {
      int32_t number = records_[i].item.number;
      if (number <= number_) return went_back("item", number_, number);
      number_ = number;
    }
    if (static_cast<int>(rows) < room) in_group_ = false;
    return kDone;
  }

  int went_back(const char *what, int64_t last, int64_t next) {
    damage_ = std::string("the store is damaged: its ") + what +
              "s do not come in order (" + std::to_string(next) + " after " +
              std::to_string(last) +
              (in_group_ ? " in group " + std::to_string(group_) : "") +
              "), so reading it would never end";
    return kWentBack;
  }

 public:
  // What a read that returned kWentBack found.
  const std::string &damage() const { return damage_; }

 private:
  Session &session_;
  uint32_t handle_;
  bool with_items_;
  int64_t serial_;
  std::string damage_;
  int64_t state_ = -1;  // the engine's note of the walk
  std::vector<Visited> records_;
  int64_t group_ = 0;   // the last group delivered
  int64_t number_ = 0;  // the last number delivered in it
  bool in_group_ = false;
  bool finished_ = false;
};

// The items of one group with the numbers asked for, a read's worth at a
// time, all from the state the first read saw.
class NumberedItems {
 public:
  NumberedItems(Session &session, uint32_t handle, uint32_t group,
                const int32_t *numbers, uint32_t count)
      : session_(session), handle_(handle), group_(group), numbers_(numbers),
        count_(count) {
    records_.reserve(kRecordsPerRead);
  }
  ~NumberedItems() {
    if (find_session(handle_) == &session_) session_.engine->end_walk(state_);
  }
  NumberedItems(const NumberedItems &) = delete;
  NumberedItems &operator=(const NumberedItems &) = delete;

  int read_more() {
    records_.clear();
    uint32_t take = std::min<uint32_t>(count_ - done_, kRecordsPerRead);
    int rc = session_.engine->in_walk_snapshot(state_, [&] {
      return session_.engine->items_numbered(group_, numbers_ + done_, take,
                                             records_);
    });
    done_ += take;
    return rc;
  }

  const std::vector<Visited> &records() const { return records_; }
  bool finished() const { return done_ == count_; }
  // Each item is found by its own number: never out of order.
  std::string damage() const { return ""; }

 private:
  Session &session_;
  uint32_t handle_;
  uint32_t group_;
  const int32_t *numbers_;
  uint32_t count_;
  uint32_t done_ = 0;
  int64_t state_ = -1;
  std::vector<Visited> records_;
};

// Reads with reader and hands what it read to the visitors, until it is
// finished or a visitor stops it; a result of record_store_visit.
template <typename Reader>
int32_t deliver(Session &session, uint32_t handle, Reader &reader,
                record_store_group_visitor on_group,
                record_store_item_visitor on_item, void *context) {
  while (!reader.finished()) {
    if (session.failed) return RECORD_STORE_FAILED;
    int rc = reader.read_more();
    if (rc == kOvertaken) {
      set_last_error(session.path,
                     "another program committed a session while the store "
                     "was being read, so what was read is not one state of "
                     "the store; read it again");
      return RECORD_STORE_OVERTAKEN;
    }
    if (rc == kNoHistory) {
      set_last_error(session.path, "this store keeps no history of sessions");
      return RECORD_STORE_FAILED;
    }
    if (rc == kWentBack) {
      set_last_error(session.path, reader.damage());
      return RECORD_STORE_FAILED;
    }
    if (rc != kDone) return fail_read(session, rc);
    for (const Visited &visited : reader.records()) {
      int stop = visited.is_group
                     ? (on_group != nullptr ? on_group(context, &visited.group)
                                            : 0)
                     : (on_item != nullptr ? on_item(context, &visited.item) : 0);
      if (stop != 0) return stop;
      // A visitor may have closed the session it walks.
      if (find_session(handle) != &session) return RECORD_STORE_BAD_HANDLE;
    }
  }
  return RECORD_STORE_OK;
}

}  // namespace

extern "C" int32_t record_store_visit(uint32_t handle,
                                      record_store_group_visitor on_group,
                                      record_store_item_visitor on_item,
                                      void *context) {
  Session *session = find_session(handle);
  if (session == nullptr) return RECORD_STORE_BAD_HANDLE;
  if (session->failed) return RECORD_STORE_FAILED;
  Walk walk(*session, handle, on_item != nullptr);
  return deliver(*session, handle, walk, on_group, on_item, context);
}

extern "C" int32_t record_store_visit_items(uint32_t handle, uint32_t group,
                                            const int32_t *numbers,
                                            uint32_t count,
                                            record_store_item_visitor on_item,
                                            void *context) {
  Session *session = find_session(handle);
  if (session == nullptr) return RECORD_STORE_BAD_HANDLE;
  if (session->failed) return RECORD_STORE_FAILED;
  if (count > 0 && numbers == nullptr) return RECORD_STORE_BAD_ARGUMENT;
  for (uint32_t i = 1; i < count; i++)
    if (numbers[i - 1] >= numbers[i]) return RECORD_STORE_BAD_ARGUMENT;
  NumberedItems items(*session, handle, group, numbers, count);
  return deliver(*session, handle, items, nullptr, on_item, context);
}

extern "C" int32_t record_store_visit_session(
    uint32_t handle, int64_t serial, record_store_group_visitor on_group,
    record_store_item_visitor on_item, void *context) {
  Session *session = find_session(handle);
  if (session == nullptr) return RECORD_STORE_BAD_HANDLE;
  if (session->failed) return RECORD_STORE_FAILED;
  if (serial < 0) return RECORD_STORE_BAD_ARGUMENT;
  Walk walk(*session, handle, on_item != nullptr, serial);
  return deliver(*session, handle, walk, on_group, on_item, context);
}
