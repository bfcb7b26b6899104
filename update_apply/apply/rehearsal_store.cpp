#include "rehearsal_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "store/one_state_read.h"
#include "store/store_walk.h"
#include "interruption.h"
#include "store/store_names.h"
#include "scratch_folder.h"

std::string store_named(const std::optional<std::string> &path) {
  if (path) return *path;
  const char *setting = std::getenv("RECORD_STORE");
  return setting != nullptr && *setting != '\0' ? setting : "records.db";
}

namespace {

constexpr char kFolderPrefix[] = "update-apply-dry-run.";

// Whether a session cut off in its commit left its journal beside the
// store: reading the store would undo that session first, which a dry run
// never does.  A journal that SQLite would play back begins with its mark
// and is not in use: no process holds the store's write lock, the byte
// that SQLite's locking of a file calls reserved.
bool left_a_journal(const std::string &store) {
  static const unsigned char kMark[] = {0xd9, 0xd5, 0x05, 0xf9,
                                        0x20, 0xa1, 0x63, 0xd7};
  std::string journal = store + "-journal";
  struct stat info;
  if (lstat(journal.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    return false;  // nothing, or nothing the store would play back
  int fd = open(journal.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  unsigned char mark[sizeof kMark] = {};
  bool marked = pread(fd, mark, sizeof mark, 0) == sizeof mark &&
                std::memcmp(mark, kMark, sizeof mark) == 0;
  close(fd);
  if (!marked) return false;
  // This process holds no lock on the store, so closing the descriptor
  // drops none.
  fd = open(store.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct flock reserved {};
  reserved.l_type = F_WRLCK;
  reserved.l_whence = SEEK_SET;
  reserved.l_start = 0x40000001;  // SQLite's reserved byte
  reserved.l_len = 1;
  bool in_use = fcntl(fd, F_GETLK, &reserved) == 0 && reserved.l_type != F_UNLCK;
  close(fd);
  return !in_use;
}

// Takes away the folders of dry runs whose process is gone (a SIGKILL
// leaves its copy behind); each is named for the process that made it.
void remove_abandoned_copies(const std::string &scratch) {
  DIR *folder = opendir(scratch.c_str());
  if (folder == nullptr) return;
  while (const dirent *entry = readdir(folder)) {
    std::string name = entry->d_name;
    if (name.compare(0, sizeof kFolderPrefix - 1, kFolderPrefix) != 0)
      continue;
    long pid = std::strtol(name.c_str() + sizeof kFolderPrefix - 1, nullptr, 10);
    bool gone = pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 &&
                errno == ESRCH;
    struct stat info;
    std::string path = scratch + "/" + name;
    if (!gone || lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != geteuid())
      continue;
    for (const char *file : {"/records.db", "/records.db-journal"})
      unlink((path + file).c_str());
    rmdir(path.c_str());
  }
  closedir(folder);
}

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

  void group(const record_store_group &group) override {
    check("group_new", ops_.group_new(handle_));
    check("group_set_code", ops_.group_set_code(handle_, group.code));
    check("group_set_text", ops_.group_set_text(handle_, group.text));
    check("group_save", ops_.group_save(handle_));
    check("group_current_id", ops_.group_current_id(handle_, &group_));
    if (interrupting_signal() != 0) throw std::runtime_error("interrupted");
  }

  void item(const record_store_item &item) override {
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
  remove_abandoned_copies(scratch_folder());
  std::string pattern = scratch_folder() + "/" + kFolderPrefix +
                        std::to_string(getpid()) + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr)
    throw std::runtime_error("cannot make a folder for the dry run in " +
                             pattern.substr(0, pattern.rfind('/')) + ": " +
                             std::strerror(errno));
  folder_ = name.data();
  copy_ = folder_ + "/records.db";
  journal_ = copy_ + "-journal";
  remove_when_interrupted(copy_.c_str());
  remove_when_interrupted(journal_.c_str());
  remove_when_interrupted(folder_.c_str());
  try {
    copy_from(plugin, store_named(path));
  } catch (...) {
    remove_files();
    throw;
  }
}

RehearsalStore::~RehearsalStore() { remove_files(); }

void RehearsalStore::remove_files() {
  unlink(copy_.c_str());
  unlink(journal_.c_str());
  rmdir(folder_.c_str());
  forget_removals();
}

void RehearsalStore::copy_from(const PluginLibrary &plugin,
                               const std::string &store) {
  const StoreHostFunctions &host = plugin.store();
  struct stat status;
  // A store named by a URI is on a server: only the store can tell.
  fresh_ = store.find("://") == std::string::npos &&
           stat(store.c_str(), &status) != 0 && errno == ENOENT;

  if (!fresh_ && left_a_journal(store))
    throw std::runtime_error(
        "a session on the store was cut off in its commit and left its "
        "journal " + store + "-journal, which a dry run does not play back "
        "(it changes no file); undo it first with update-apply dump --store " +
        store + " >/dev/null, or any run that applies, then run again");
  uint32_t reader = 0;
  if (!fresh_ && host.open_reader(store.c_str(), &reader) != 0) {
    std::string why = plugin.store_last_error();
    throw std::runtime_error("cannot read the store" +
                             (why.empty() ? std::string() : ": " + why));
  }
  if (!fresh_) store_warning_ = plugin.store_last_error();
  record_store_operations ops;
  if (!record_store_bind(&ops, host.export_operation))
    throw std::runtime_error("the store library lacks operations");
  auto close_reader = [&] {
    if (!fresh_) ops.store_close(reader);
  };

  if (setenv("RECORD_STORE", copy_.c_str(), 1) != 0) {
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
      read_one_state([&] {
        open_copy();
        try {
          Copier copier(ops, plugin, copy);
          walk_store(host.visit, reader, copier, host.last_error);
        } catch (const std::runtime_error &) {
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
  if (ops.store_close(copy) != 0) {
    std::string why = plugin.store_last_error();
    throw std::runtime_error("cannot make the dry run's copy of the store" +
                             (why.empty() ? std::string() : ": " + why));
  }
}
