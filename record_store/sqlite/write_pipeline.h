// A writer's records on their way into the store's tables, and the lookups
// that must see them on the way: two batches of saved items (one filling,
// one going in on the worker), the item numbers read ahead for lookups, and
// the groups known without asking the database.
//
// It keeps the ordering rules, here and nowhere else: nothing uses the
// connection while the worker does (quiet()), nothing changes the tables
// directly while numbers are read ahead from them (changing()), and a
// batch's items are in the table before anything reads the table as a
// whole (flush()).
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "drafts.h"
#include "number_read_ahead.h"
#include "record_batch.h"
#include "session_worker.h"
#include "sqlite_file.h"

namespace record_store {

class WritePipeline {
 public:
  explicit WritePipeline(SqliteFile &file) : file_(file) {}
  ~WritePipeline() { end(); }
  WritePipeline(const WritePipeline &) = delete;
  WritePipeline &operator=(const WritePipeline &) = delete;

  // Once the file is open: for a writer, learns the groups stored.  An
  // SQLite result code.
  int start();

  // The Engine operations of the same names (engine.h).
  int find_group(const char *code, uint32_t &id, bool &found);
  int group_exists(uint32_t id, bool &exists);
  int insert_group(const GroupDraft &group, uint32_t &id);
  int highest_group(int64_t &id);
  int has_item(uint32_t group, int32_t number, bool &present);
  int has_added_item(uint32_t group, int32_t number, bool &present);
  int add_missing_item(const ItemDraft &item);
  int insert_item(const ItemDraft &item);

  // Puts every saved item into the table, here and now, and leaves the
  // connection to the caller.  An SQLite result code.
  int flush();
  // Lets the worker go; the session is ending.
  void end();

  // Whether a read of the store failed in the worker's jobs since the last
  // call: SQLite may report such a read as a damaged file.
  bool take_read_failure() { return worker_.take_read_failure(); }

 private:
  int quiet();
  int changing();
  int mark_before_change();
  int read_groups();
  int hand_off();
  void note_going_in(const RecordBatch &batch);
  RecordBatch &filling() { return batches_[filling_]; }

  SqliteFile &file_;
  // Saved items on their way into the table: one batch filling, the other
  // perhaps going in on the worker.
  RecordBatch batches_[2];
  int filling_ = 0;
  // Items found in the table since the filling batch got its first.
  size_t passed_ = 0;
  NumberReadAhead numbers_;  // item lookups in the table
  // Ends before the reading it may be doing.
  SessionWorker worker_;
  // While the store holds few groups, every group in it is known here:
  // those stored are read when the session opens, and those it adds are
  // noted.  A group is then looked up and added without asking the
  // database, so that a lookup need not wait for the worker, nor the
  // worker for it.  A new group waits in the batch with the id SQLite
  // would have given it.
  bool groups_known_ = false;
  int64_t first_added_id_ = 1;
  int64_t next_group_id_ = 1;
  std::unordered_map<uint64_t, uint32_t> known_codes_;  // code -> id
  std::vector<bool> stored_ids_;  // by id, below first_added_id_
  // Groups with saved items in the table, or on their way there.
  std::unordered_set<uint32_t> groups_in_table_;
};

}  // namespace record_store
