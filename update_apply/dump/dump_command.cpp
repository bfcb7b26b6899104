#include "dump_command.h"

#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "dump_writer.h"
#include "exit_status.h"
#include "store/one_state_read.h"
#include "store/plugin_library.h"
#include "store/plugin_location.h"
#include "store/reader_handle.h"
#include "spool.h"

namespace {

// Hands the walk on to the writer, and stops it, saying that the store is
// damaged, once it has given more records than the store holds: the dump
// and its spool never grow past what the store can fill.  The count is
// taken again before that is said, as a commit may have added records
// since (and is then caught as one).
class BoundedWalk : public StoreVisitor {
 public:
  BoundedWalk(const StoreHostFunctions &store, uint32_t handle,
              StoreVisitor &writer)
      : store_(store), handle_(handle), writer_(writer) {
    most_ = held();
  }
  void group(const record_store_group &group) override {
    count_one();
    writer_.group(group);
  }
  void item(const record_store_item &item) override {
    count_one();
    writer_.item(item);
  }

 private:
  // The records the store holds, or -1 when it cannot say.
  int64_t held() const {
    int64_t groups = 0, items = 0;
    if (store_.count == nullptr || store_.count(handle_, &groups, &items) != 0)
      return -1;
    return groups + items;
  }
  void count_one() {
    if (most_ < 0 || ++seen_ <= most_) return;
    most_ = held();
    if (most_ >= 0 && seen_ > most_)
      throw StoreReadError("the store is damaged: a read of it gave more "
                           "records than the " + std::to_string(most_) +
                           " it holds");
  }

  const StoreHostFunctions &store_;
  uint32_t handle_;
  StoreVisitor &writer_;
  int64_t most_ = -1;
  int64_t seen_ = 0;
};

// One try at the whole dump, through writer.  A commit between two passes shows
// in the counts, as a store only ever adds records.
void dump_into(const StoreHostFunctions &store, uint32_t handle,
               std::optional<int64_t> session, DumpWriter &writer) {
  std::optional<std::pair<int64_t, int64_t>> first;
  auto check_counts = [&] {
    std::pair<int64_t, int64_t> counts{-1, -1};
    if (writer.passes() < 2 || store.count == nullptr ||
        store.count(handle, &counts.first, &counts.second) != 0)
      return;
    if (first && *first != counts)
      throw StoreOvertaken(
          "another program committed a session while the store was being "
          "dumped, so the passes of the dump saw different states");
    first = counts;
  };
  check_counts();
  for (int pass = 0; pass < writer.passes(); pass++) {
    writer.begin_pass(pass);
    BoundedWalk bounded(store, handle, writer);
    if (session)
      walk_session(store.visit_session, handle, *session, bounded,
                   store.last_error);
    else
      walk_store(store.visit, handle, bounded, store.last_error);
    check_counts();
  }
  writer.finish();
}

}  // namespace

void dump_store(const StoreHostFunctions &store, uint32_t handle,
                DumpFormat format, CsvBytes csv_bytes, std::ostream &out,
                std::optional<int64_t> session) {
  std::unique_ptr<Spool> spool;
  try {
    read_one_state(store, [&] {
      spool = std::make_unique<Spool>();
      std::unique_ptr<DumpWriter> writer =
          make_dump_writer(format, csv_bytes, spool->stream());
      dump_into(store, handle, session, *writer);
    });
  } catch (const StoreOvertaken &e) {
    throw StoreOvertaken(std::string(e.what()) + "; nothing was written");
  }
  spool->copy_to(out);
}

int run_dump(const Options &options, Diagnostics &diagnostics) {
  std::unique_ptr<PluginLibrary> plugin = load_plugin(options.plugin, diagnostics);
  if (!plugin) return kExitFailed;
  const StoreHostFunctions &store = plugin->store();
  if (store.open_reader == nullptr || store.visit == nullptr) {
    diagnostics.error("", plugin->store_named() +
                              " cannot be read from outside (it has no "
                              "record_store_open_reader or "
                              "record_store_visit)");
    return kExitFailed;
  }
  if (options.session && store.visit_session == nullptr) {
    diagnostics.error("", plugin->store_named() +
                              " keeps no history of sessions (it has no "
                              "record_store_visit_session)");
    return kExitFailed;
  }

  std::unique_ptr<ReaderHandle> reader =
      open_reader(*plugin, options.store, options.wait_ms, diagnostics);
  if (!reader) return kExitFailed;

  try {
    dump_store(store, reader->get(), options.format, options.csv_bytes,
               std::cout, options.session);
  } catch (const std::runtime_error &e) {
    diagnostics.error("", e.what());
    return kExitFailed;
  }
  if (!std::cout.flush()) {
    diagnostics.error("", "cannot write to standard output");
    return kExitFailed;
  }
  return kExitApplied;
}
