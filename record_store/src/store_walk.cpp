// record_store_visit: every group in the order it was added, each followed
// by its items in order of number.
//
// Records are read a few hundred at a time and handed to the visitors only
// after those reads have ended, so a reader holds the file's read lock for
// one such read, never while a visitor runs, and a visitor may call into the
// store.  The walk resumes after the last group and number it delivered.
#include <limits>
#include <vector>

#include "record_store_host.h"
#include "session_table.h"

using namespace record_store;

namespace {

constexpr int kRecordsPerRead = 256;

class Walk {
 public:
  explicit Walk(Session &session) : session_(session) {
    records_.reserve(kRecordsPerRead);
  }

  // Reads the next records; an engine result.
  int read_more() {
    records_.clear();
    return session_.engine->in_snapshot([this] {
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
    if (int rc = session_.engine->next_group(group_, group, found)) return rc;
    if (!found) {
      finished_ = true;
      return kDone;
    }
    Visited &visited = records_.emplace_back();
    visited.is_group = true;
    visited.group = group;
    group_ = group.id;
    in_group_ = true;
    number_ = std::numeric_limits<int64_t>::min();
    return kDone;
  }

  int read_items() {
    size_t before = records_.size();
    int room = kRecordsPerRead - static_cast<int>(before);
    if (int rc = session_.engine->items_after(static_cast<uint32_t>(group_),
                                              number_, room, records_))
      return rc;
    size_t rows = records_.size() - before;
    if (rows > 0) number_ = records_.back().item.number;
    if (static_cast<int>(rows) < room) in_group_ = false;
    return kDone;
  }

  Session &session_;
  std::vector<Visited> records_;
  int64_t group_ = 0;   // the last group delivered
  int64_t number_ = 0;  // the last number delivered in it
  bool in_group_ = false;
  bool finished_ = false;
};

}  // namespace

extern "C" int32_t record_store_visit(uint32_t handle,
                                      record_store_group_visitor on_group,
                                      record_store_item_visitor on_item,
                                      void *context) {
  Session *session = find_session(handle);
  if (session == nullptr) return RECORD_STORE_BAD_HANDLE;
  if (session->failed) return RECORD_STORE_FAILED;
  Walk walk(*session);
  do {
    if (session->failed) return RECORD_STORE_FAILED;
    int rc = walk.read_more();
    if (rc != kDone) return fail_read(*session, rc);
    for (const Visited &visited : walk.records()) {
      int stop = visited.is_group
                     ? (on_group != nullptr ? on_group(context, &visited.group)
                                            : 0)
                     : (on_item != nullptr ? on_item(context, &visited.item) : 0);
      if (stop != 0) return stop;
      // A visitor may have closed the session it walks.
      if (find_session(handle) != session) return RECORD_STORE_BAD_HANDLE;
    }
  } while (!walk.finished());
  return RECORD_STORE_OK;
}
