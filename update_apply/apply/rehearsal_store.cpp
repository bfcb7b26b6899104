/*
 * Builds the dry run's private copy of a store and removes it again. The constructor makes a
 * folder, registers its paths for removal on a signal, and calls copy_from(), which opens the
 * user's store for reading, points RECORD_STORE at the copy and has walk_store() feed each group
 * and item to a Copier. The source has to be opened before RECORD_STORE changes, because a null
 * path means the store that the settings name. RECORD_STORE still names the copy when the
 * constructor returns.
 */
#include "rehearsal_store.h"

#include <cerrno>
#include <cstring>

#include "store/one_state_read.h"
#include "store/store_walk.h"
#include "interruption.h"
#include "store/store_names.h"
#include "system/dry_run_files.h"
#include "system/environment.h"
#include "system/scratch_files.h"

namespace {

constexpr char kFolderPrefix[] = "update-apply-dry-run.";

// Marks a failure to open the copy, whose message is already complete, so that copy_from() passes
// it on without adding a second prefix.
class CopyNotMade : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Calls on the copy that must succeed; a failure names the call.
class Copier : public StoreVisitor {
 public:
  Copier(const record_store_operations &ops, const PluginLibrary &plugin,
         uint32_t handle)
      : ops_(ops), plugin_(plugin), handle_(handle) {}

  // Has to run before the items of its group: the id the copy reports after the save is kept in
  // group_ and used for each item that follows, as ids in the copy need not match those in the
  // source.
  void group(const record_store_group &group) override {
    check("group_new", ops_.group_new(handle_));
    check("group_set_code", ops_.group_set_code(handle_, group.code));
    check("group_set_text", ops_.group_set_text(handle_, group.text));
    check("group_save", ops_.group_save(handle_));
    check("group_current_id", ops_.group_current_id(handle_, &group_));
    // Looked at once per group, so a signal stops the copying at the next group and not within
    // one.
    if (interrupting_signal() != 0) throw std::runtime_error("interrupted");
  }

  void item(const record_store_item &item) override {
    // Zero means the number is already in this group of the copy, so a repeated item ends the
    // copying.
    if (ops_.item_lookup(handle_, group_, item.number) == 0)
      throw std::runtime_error("the copy holds an item twice");
    check("item_set_group", ops_.item_set_group(handle_, group_));
    check("item_set_number", ops_.item_set_number(handle_, item.number));
    check("item_set_text", ops_.item_set_text(handle_, item.text));
    check("item_set_value",
          ops_.item_set_value(handle_, item.type, item.values));
    check("item_save", ops_.item_save(handle_));
  }

 private:
  void check(const char *operation, int32_t result) {
    if (result == 0) return;
    std::string why = plugin_.store_last_error();
    throw std::runtime_error(std::string(operation) + " returned " +
                             store_result_text(result) +
                             (why.empty() ? "" : ": " + why));
  }

  const record_store_operations &ops_;
  const PluginLibrary &plugin_;
  uint32_t handle_;
  uint32_t group_ = 0;
};

}  // namespace

RehearsalStore::RehearsalStore(const PluginLibrary &plugin,
                               const std::optional<std::string> &path) {
  remove_abandoned_copies(scratch_folder(), kFolderPrefix);
  std::string name_start = kFolderPrefix + process_id_text() + ".";
  folder_ = make_private_folder(name_start.c_str());
  if (folder_.empty())
    throw std::runtime_error("cannot make a folder for the dry run in " +
                             scratch_folder() + ": " + std::strerror(errno));
  copy_ = path_in_folder(folder_, "records.db");
  journal_ = copy_ + "-journal";
  // Registered before anything is written, with the folder last because it can only be removed
  // once empty.
  remove_when_interrupted(copy_.c_str());
  remove_when_interrupted(journal_.c_str());
  remove_when_interrupted(folder_.c_str());
  // A constructor that throws gets no destructor call, so the files are removed here.
  try {
    copy_from(plugin, path ? path->c_str() : nullptr);
  } catch (...) {
    remove_files();
    throw;
  }
}

RehearsalStore::~RehearsalStore() { remove_files(); }

// Files go before the folder that holds them, and the signal's list is cleared only after all are
// gone.
void RehearsalStore::remove_files() {
  remove_file(copy_);
  remove_file(journal_);
  remove_folder(folder_);
  forget_removals();
}

void RehearsalStore::copy_from(const PluginLibrary &plugin,
                               const char *path) {
  const StoreHostFunctions &host = plugin.store();
  // The store says which store its settings name; only a file can be
  // looked for here, as a server's database only the store can reach.
  std::optional<StoreSettings> store = plugin.store_settings(path);
  if (!store)
    throw std::runtime_error(plugin.store_named() +
                             " cannot say which store it would open (it has "
                             "no record_store_settings)");
  fresh_ = store->is_file && path_is_missing(store->shown);

  if (store->is_file && !fresh_ && left_a_journal(store->shown))
    throw std::runtime_error(
        "a session on the store was cut off in its commit and left its "
        "journal " + store->shown + "-journal, which a dry run does not play "
        "back (it changes no file); undo it first with update-apply dump "
        "--store " + store->shown + " >/dev/null, or any run that applies, "
        "then run again");
  uint32_t reader = 0;
  // A server's database without a store is what a fresh file is.
  int32_t opened = fresh_ ? 0 : host.open_reader(path, &reader);
  // Turns an absent store into an empty copy; it has to precede the test below, which would take
  // the same result for an error.
  if (opened == RECORD_STORE_ABSENT) fresh_ = true;
  if (!fresh_ && opened != 0) {
    std::string why = plugin.store_last_error();
    throw std::runtime_error("cannot read the store" +
                             (why.empty() ? std::string() : ": " + why));
  }
  if (!fresh_) store_warning_ = plugin.store_last_error();
  if (!fresh_ && host.note != nullptr) note_ = host.note(reader);
  record_store_operations ops;
  if (!record_store_bind(&ops, host.export_operation))
    throw std::runtime_error("the store library lacks operations");
  // A fresh store never had a reader opened, so there is nothing to close.
  auto close_reader = [&] {
    if (!fresh_) ops.store_close(reader);
  };

  if (!set_environment_setting("RECORD_STORE", copy_)) {
    close_reader();
    throw std::runtime_error("cannot make the dry run's copy of the store: "
                             "cannot set RECORD_STORE");
  }
  uint32_t copy = 0;
  auto open_copy = [&] {
    if (ops.store_open(&copy) == 0) return;
    std::string why = plugin.store_last_error();
    throw CopyNotMade("cannot make the dry run's copy of the store" +
                      (why.empty() ? std::string() : ": " + why));
  };
  try {
    if (fresh_) {
      open_copy();
    } else {
      // A copy that a commit overtook is thrown away, and made again.
      read_one_state(host, [&] {
        // Opened inside the callback so that each attempt starts with an empty copy. A failure
        // here lies outside the inner try, as there is no open copy to discard yet.
        open_copy();
        try {
          Copier copier(ops, plugin, copy);
          walk_store(host.visit, reader, copier, host.last_error);
        } catch (const std::runtime_error &) {
          // Discards the half-made copy before closing it, then rethrows so that the caller can
          // tell whether to start over.
          host.discard(copy);
          ops.store_close(copy);
          throw;
        }
      });
    }
  } catch (const CopyNotMade &) {
    close_reader();
    throw;
  } catch (const std::runtime_error &e) {
    close_reader();
    throw std::runtime_error("cannot copy the store for the dry run: " +
                             std::string(e.what()));
  }
  close_reader();
  // Unlike the reader's, this result is checked: a copy that did not close properly cannot be
  // rehearsed on.
  if (ops.store_close(copy) != 0) {
    std::string why = plugin.store_last_error();
    throw std::runtime_error("cannot make the dry run's copy of the store" +
                             (why.empty() ? std::string() : ": " + why));
  }
}
