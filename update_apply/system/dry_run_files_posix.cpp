#include "dry_run_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

constexpr unsigned char kJournalMark[] = {0xd9, 0xd5, 0x05, 0xf9,
                                          0x20, 0xa1, 0x63, 0xd7};
constexpr off_t kReservedByte = 0x40000001;

bool begins_with_mark(const std::string &journal) {
  int fd = open(journal.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  unsigned char mark[sizeof kJournalMark] = {};
  bool marked = pread(fd, mark, sizeof mark, 0) == sizeof mark &&
                std::memcmp(mark, kJournalMark, sizeof mark) == 0;
  close(fd);
  return marked;
}

}  // namespace

bool left_a_journal(const std::string &store) {
  std::string journal = store + "-journal";
  struct stat info;
  if (lstat(journal.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    return false;  // nothing, or nothing the store would play back
  if (!begins_with_mark(journal)) return false;
  // This process holds no lock on the store, so closing the descriptor
  // drops none.
  int fd = open(store.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct flock reserved {};
  reserved.l_type = F_WRLCK;
  reserved.l_whence = SEEK_SET;
  reserved.l_start = kReservedByte;
  reserved.l_len = 1;
  bool in_use = fcntl(fd, F_GETLK, &reserved) == 0 && reserved.l_type != F_UNLCK;
  close(fd);
  return !in_use;
}

std::string process_id_text() { return std::to_string(getpid()); }

namespace {

// A folder that changed within the last minute may belong to a run that is
// still making its copy, whatever its name's number says: the sweep leaves
// it for a later one rather than take a live run's copy away.
bool recently_changed(const struct stat &info) {
  constexpr time_t kSettledSeconds = 60;
  return time(nullptr) - info.st_mtime < kSettledSeconds;
}

}  // namespace

void remove_abandoned_copies(const std::string &scratch, const char *prefix) {
  DIR *folder = opendir(scratch.c_str());
  if (folder == nullptr) return;
  std::size_t prefix_size = std::strlen(prefix);
  while (const dirent *entry = readdir(folder)) {
    std::string name = entry->d_name;
    if (name.compare(0, prefix_size, prefix) != 0) continue;
    long pid = std::strtol(name.c_str() + prefix_size, nullptr, 10);
    bool gone = pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 &&
                errno == ESRCH;
    struct stat info;
    std::string path = scratch + "/" + name;
    if (!gone || lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != geteuid() || recently_changed(info))
      continue;
    for (const char *file : {"/records.db", "/records.db-journal"})
      unlink((path + file).c_str());
    rmdir(path.c_str());
  }
  closedir(folder);
}
