/*
 * Checks a store's path, folder and disk with plain system calls, so that a failure can be put in
 * words for a user. check_store_path handles an existing file itself and passes a missing one,
 * when writing, to check_folder_for_new_file. The checks that return false set problem first. They
 * describe only the moment they run, so a later open or write can still fail.
 */
#include "file_checks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "failure_text.h"

namespace record_store {
namespace {

// Enough for a journal header and the first pages a session changes; a
// session that needs more and does not find it fails at store_close.
constexpr uint64_t kLeastFreeBytes = 256 * 1024;

bool check_folder_for_new_file(const std::string &folder,
                               std::string &problem) {
  struct stat info;
  if (stat(folder.c_str(), &info) != 0) {
    problem = errno == ENOENT ? "the folder " + folder + " does not exist"
                              : "the folder " + folder +
                                    " cannot be reached: " +
                                    system_reason(errno);
    return false;
  }
  if (!S_ISDIR(info.st_mode)) {
    problem = folder + " is not a folder";
    return false;
  }
  // Creating a file needs both write and search permission on its folder.
  if (access(folder.c_str(), W_OK | X_OK) != 0) {
    problem = "the store cannot be created: the folder " + folder +
              " cannot be written";
    return false;
  }
  return true;
}

}  // namespace

std::string folder_of(const std::string &path) {
  // "a/b.db" gives "a", "b.db" gives ".", and "/b.db" gives "/", where cutting at the slash would
  // leave an empty name.
  std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool check_store_path(const std::string &path, bool for_writing,
                      std::string &problem) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    if (errno != ENOENT) {
      problem = "cannot be opened: " + system_reason(errno);
      return false;
    }
    if (!for_writing) {
      problem = "there is no store here: the file does not exist";
      return false;
    }
    // ENOENT also comes back when a folder on the way is missing; the folder check tells that case
    // apart.
    return check_folder_for_new_file(folder_of(path), problem);
  }
  if (S_ISDIR(info.st_mode)) {
    problem = "this is a folder, not a store";
    return false;
  }
  // Devices, pipes and sockets stop here, before anything tries to open them.
  if (!S_ISREG(info.st_mode)) {
    problem = "this is not an ordinary file, so it cannot be a store";
    return false;
  }
  if (access(path.c_str(), for_writing ? R_OK | W_OK : R_OK) != 0) {
    problem = errno == EACCES && for_writing
                  ? "the file cannot be written (it is read-only)"
                  : "cannot be opened: " + system_reason(errno);
    return false;
  }
  std::string folder = folder_of(path);
  // A writable file is not enough: the journal is created and deleted beside it, which changes the
  // folder. Readers skip this test.
  if (for_writing && access(folder.c_str(), W_OK | X_OK) != 0) {
    problem = "the folder " + folder +
              " cannot be written, and a session keeps its journal there";
    return false;
  }
  return true;
}

bool check_free_space(const std::string &folder, std::string &problem) {
  struct statvfs disk;
  if (statvfs(folder.c_str(), &disk) != 0) return true;  // SQLite will tell
  // Blocks held back for the superuser are free to it.
  uint64_t blocks = geteuid() == 0 ? disk.f_bfree : disk.f_bavail;
  // The block counts are in units of f_frsize: 50 free blocks of 4096 bytes make 204800, below the
  // 262144 required, and are reported as 200 KiB.
  uint64_t free_bytes = blocks * disk.f_frsize;
  if (free_bytes >= kLeastFreeBytes) return true;
  problem = "the disk is full (" + std::to_string(free_bytes / 1024) +
            " KiB free)";
  return false;
}

int sync_folder(const std::string &folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  // errno is saved before close, which could overwrite it.
  int result = fsync(fd) == 0 ? 0 : errno;
  close(fd);
  return result;
}

}  // namespace record_store
