// Item lookups in the table, with its keys read ahead on the session's
// worker.
//
// A script that is applied again looks its items up in the order the table
// keeps them (by group, then number), as a rule.  Once two lookups in a row
// rise within a group, the worker reads the table's keys from there on into
// a ring, while the caller goes on with its script; a lookup then takes the
// keys up to its own from the ring and is answered in memory.  The last
// 32768 to 65536 keys taken stay at hand, so a group's items may come in
// any order, and a lookup may go back into the group before, as one for an
// item numbered past its group's last makes it.  A lookup behind what was
// kept, or far ahead of what was taken, is searched for on its own, as a
// store with an item added here and there is looked up.
//
// The worker's job gives way whenever the session waits for the worker
// (SessionWorker::wait()), and goes on reading at the next lookup that
// needs keys.  The keys read are those of the table as it was when they
// were read.  A batch of items that goes in on the worker is noted first
// (going_in()): lookups go on being answered from the keys read, and the
// batch's, while it goes in, and the reading then goes on past the last
// key read.  Whatever else changes the items table must stop() it first.
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "drafts.h"
#include "session_worker.h"

namespace record_store {

// The keys of the items from ?1 group, ?2 number on, in order, for the
// reading ?3 (NumberReadAhead::attach binds it): each step takes a number
// of them into the ring.  Two statements, the rest of the group and then
// the groups after it, as the index answers each bound alone: one bound on
// the pair (group, number) is checked again at every row, which made the
// reading a fifth slower and left it behind the script it was to be ahead
// of.
constexpr const char *kKeysInGroupSql =
    "SELECT 1 FROM record_item WHERE group_id = ?1 AND number >= ?2"
    " AND record_store_take_key(?3, group_id, number) ORDER BY number";
constexpr const char *kKeysAfterGroupSql =
    "SELECT 1 FROM record_item WHERE group_id > ?1"
    " AND record_store_take_key(?3, group_id, number)"
    " ORDER BY group_id, number";

class NumberReadAhead final : public WorkerJob {
 public:
  NumberReadAhead();

  // The SQL function the keys statement calls; an SQLite result code.
  static int register_key_taker(sqlite3 *db);

  // in_group, after_group: kKeysInGroupSql and kKeysAfterGroupSql;
  // item_exists: ?1 group, ?2 number -> a row if there.
  void attach(sqlite3_stmt *in_group, sqlite3_stmt *after_group,
              sqlite3_stmt *item_exists, SessionWorker &worker);

  // Whether the table has an item with this number in the group.  Waits
  // for the worker's job first unless it is this reading.  Returns an
  // SQLite result code.
  int find(uint32_t group, int32_t number, bool &present);

  // Ends the reading; the table may change after it.
  void stop();

  // These items, none of them in the table, are about to go into it on
  // the worker, which has nothing in flight.
  void going_in(const ItemDraft *items, size_t count);

  // The worker's side: reads keys into the ring until it is full, the
  // table has no more, or the job is asked to give way.
  int run() override;
  void give_way() override;

 private:
  // Keys in the table's order: group, then number.
  static uint64_t key(uint32_t group, int32_t number) {
    return static_cast<uint64_t>(group) << 32 |
           (static_cast<uint32_t>(number) ^ 0x80000000u);
  }
  static uint32_t group_of(uint64_t key) {
    return static_cast<uint32_t>(key >> 32);
  }

  enum class Next { key, end, failed, not_yet };

  static void take_key(sqlite3_context *context, int, sqlite3_value **argv);

  int look_up_alone(uint32_t group, int32_t number, bool &present);
  bool from_reading(uint64_t wanted, bool may_wait, bool &present, int &rc);
  bool added(uint64_t wanted) const;
  void read_from(uint64_t from);
  void reset_reading();
  void start(uint64_t from);
  // may_wait: the worker is this reading's or idle, so the reading may be
  // started and waited for; else only the keys read so far are taken.
  int advance_to(uint64_t wanted, bool may_wait, bool &present,
                 bool &gave_up);
  Next take(bool may_wait, uint64_t &next);
  void keep(uint64_t next);
  Next refill();
  void resume();
  bool at_hand(uint64_t wanted, bool &present);

  // The fields are laid out by the thread that writes them, each set on
  // cache lines of its own: when the caller's fields shared a line with
  // sink_at_, which the worker moves with every key, each lookup waited
  // for that line to come back from the worker's processor.
  static constexpr size_t kLine = 128;  // two lines, as some processors fetch

  // Set before the reading begins.
  sqlite3_stmt *in_group_ = nullptr;
  sqlite3_stmt *after_group_ = nullptr;
  sqlite3_stmt *exists_ = nullptr;
  SessionWorker *worker_ = nullptr;

  // The ring: the worker writes the slots from written_ on, and the caller
  // takes them up to written_; both only ever rise.  taken_ is the
  // caller's own; released_ is what the worker may write over.
  std::unique_ptr<uint64_t[]> ring_;  // touched only as it fills

  // Both threads', under lock_.
  alignas(kLine) std::mutex lock_;
  std::condition_variable moved_;
  size_t written_ = 0;
  size_t released_ = 0;
  bool job_running_ = false;
  bool ended_ = false;  // the table has no more keys, or a read failed
  int result_ = SQLITE_OK;
  bool caller_waiting_ = false;
  bool worker_waiting_ = false;  // for room in the ring
  std::atomic<bool> give_way_{false};

  // The worker's, while it steps: where take_key() puts the next key, and
  // where the step is to end.
  alignas(kLine) size_t sink_at_ = 0;
  size_t sink_end_ = 0;
  sqlite3_stmt *stepping_ = nullptr;  // in_group_, then after_group_

  // The caller's.
  alignas(kLine) bool reading_ = false;
  size_t taken_ = 0;
  size_t seen_ = 0;      // written_, when last looked at
  uint64_t from_ = 0;    // where the reading began
  uint64_t reached_ = 0; // the last key taken; from_ - 1 before the first
  bool exhausted_ = false;  // every key from from_ on has been taken
  // The last keys taken, up to reached_, whatever their groups: a lookup
  // back into the group before is answered as one in the group at hand.
  // The table has none between gap_ (exclusive) and the first of them.
  std::vector<uint64_t> kept_;
  uint64_t gap_ = 0;
  size_t hint_ = 0;  // where in kept_ the next lookup behind may be
  // The last lookup made on its own, to see a rising run begin.
  uint64_t alone_ = 0;
  bool after_alone_ = false;
  // The keys of the items put in since the reading began, sorted: keys
  // read before they went in do not show them.
  std::vector<uint64_t> added_;
};

}  // namespace record_store
