/*
 * Answers questions about paths, permissions and disk space through POSIX calls, and syncs folders
 * and removes files. The functions share no state; those that can fail hand errno back as a
 * SystemError, which system_reason() puts into words. Files are looked at with stat(), lstat() and
 * access(), never opened: closing any descriptor of a file drops the POSIX locks this process
 * holds on it, SQLite's included.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "system_files.h"

namespace record_store {

std::string system_reason(SystemError error) {
  switch (error) {
    case ENOSPC: return "the disk is full";
    case EDQUOT: return "the disk quota is used up";
    case EACCES:
    case EPERM: return "permission denied";
    case EROFS: return "the file system is read-only";
    case ENOENT: return "no such file or folder";
    case ENOTDIR: return "a part of the path is a file, not a folder";
    case EISDIR: return "it is a folder, not a file";
    default: return std::strerror(error);
  }
}

bool is_disk_full(SystemError error) {
  return error == ENOSPC || error == EDQUOT;
}

bool is_access_denied(SystemError error) { return error == EACCES; }

bool is_plain_io_error(SystemError error) { return error == EIO; }

std::string name_problem(const std::string &) { return ""; }

PathKind path_kind(const std::string &path, SystemError &error) {
  struct stat info;
  // Follows links, so a link whose target is gone counts as missing. ENOTDIR, a file in the middle
  // of the path, is unreachable.
  if (stat(path.c_str(), &info) != 0) {
    error = errno;
    return errno == ENOENT ? PathKind::missing : PathKind::unreachable;
  }
  if (S_ISDIR(info.st_mode)) return PathKind::folder;
  return S_ISREG(info.st_mode) ? PathKind::file : PathKind::other;
}

EntryKind entry_kind(const std::string &path, SystemError &error) {
  struct stat info;
  // lstat() looks at the link itself, so a dangling link is a link here, not missing.
  if (lstat(path.c_str(), &info) != 0) {
    error = errno;
    return errno == ENOENT ? EntryKind::missing : EntryKind::unreachable;
  }
  if (S_ISLNK(info.st_mode)) return EntryKind::link;
  if (S_ISDIR(info.st_mode)) return EntryKind::folder;
  if (S_ISFIFO(info.st_mode)) return EntryKind::fifo;
  return S_ISREG(info.st_mode) ? EntryKind::file : EntryKind::other;
}

bool may_write(const std::string &path, SystemError &error) {
  struct stat info;
  // Making or removing an entry in a folder takes search permission as well as write. If stat()
  // fails, access() fails too and sets the error.
  bool folder = stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  if (access(path.c_str(), folder ? W_OK | X_OK : R_OK | W_OK) == 0) return true;
  error = errno;
  return false;
}

bool may_read(const std::string &path, SystemError &error) {
  if (access(path.c_str(), R_OK) == 0) return true;
  error = errno;
  return false;
}

std::string file_identity(const std::string &path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return "";
  return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
}

int64_t free_bytes(const std::string &folder) {
  struct statvfs disk;
  if (statvfs(folder.c_str(), &disk) != 0) return -1;
  // Blocks held back for the superuser are free to it.
  uint64_t blocks = geteuid() == 0 ? disk.f_bfree : disk.f_bavail;
  // f_frsize is the unit of the block counts: 1000 blocks of 4096 give 4096000 bytes.
  return static_cast<int64_t>(blocks * disk.f_frsize);
}

SystemError sync_folder(const std::string &folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  // errno is taken before close(), which could overwrite it.
  int result = fsync(fd) == 0 ? 0 : errno;
  close(fd);
  return result;
}

// The header's extern declaration gives this const external linkage; alone it would be local to
// this source file.
const bool kRemovesOpenFiles = true;

void remove_file(const std::string &path) { unlink(path.c_str()); }

std::string folder_of(const std::string &path) {
  std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // "/a/b" gives "/a"; for "/b" the part before the slash is empty, so the root is named outright.
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool is_absolute_path(const std::string &path) {
  return !path.empty() && path[0] == '/';
}

const char *system_vfs_name() { return "unix"; }

}  // namespace record_store
