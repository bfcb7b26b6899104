#include "dump_command.h"

#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <utility>

#include "dump_writer.h"
#include "exit_status.h"
#include "store/one_state_read.h"
#include "store/plugin_library.h"
#include "store/plugin_location.h"
#include "store/reader_handle.h"
#include "spool.h"

namespace {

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
    if (session)
      walk_session(store.visit_session, handle, *session, writer,
                   store.last_error);
    else
      walk_store(store.visit, handle, writer, store.last_error);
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
