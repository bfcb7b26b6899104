/*
 * Tests a store's path and disk space, and puts the first obstacle found into words for the user.
 * check_store_path goes from the name to the kind of thing found there, then to permissions; for a
 * writer whose file is missing, the folder is judged instead. Free space is a separate check, made
 * on a folder. Nothing is held afterwards, so a true result tells only how things stood at that
 * moment.
 */
#include "file_checks.h"

#include <cstdint>

namespace record_store {
namespace {

// Enough for a journal header and the first pages a session changes; a
// session that needs more and does not find it fails at store_close.
constexpr int64_t kLeastFreeBytes = 256 * 1024;

bool check_folder_for_new_file(const std::string &folder,
                               std::string &problem) {
  SystemError error = 0;
  switch (path_kind(folder, error)) {
    case PathKind::folder: break;
    case PathKind::missing:
      problem = "the folder " + folder + " does not exist";
      return false;
    case PathKind::unreachable:
      problem = "the folder " + folder + " cannot be reached: " +
                system_reason(error);
      return false;
    // An ordinary file standing where the folder should be ends up here too.
    default: problem = folder + " is not a folder"; return false;
  }
  if (!may_write(folder, error)) {
    problem = "the store cannot be created: the folder " + folder +
              " cannot be written";
    return false;
  }
  return true;
}

}  // namespace

bool check_store_path(const std::string &path, bool for_writing,
                      std::string &problem) {
  // This assignment also clears what the caller left in problem, so it is empty on success.
  problem = name_problem(path);
  if (!problem.empty()) return false;
  SystemError error = 0;
  switch (path_kind(path, error)) {
    case PathKind::file: break;
    case PathKind::missing:
      if (!for_writing) {
        problem = "there is no store here: the file does not exist";
        return false;
      }
      // The permission tests further down need an existing file, so this case returns here.
      return check_folder_for_new_file(folder_of(path), problem);
    case PathKind::unreachable:
      problem = "cannot be opened: " + system_reason(error);
      return false;
    case PathKind::folder:
      problem = "this is a folder, not a store";
      return false;
    case PathKind::other:
      problem = "this is not an ordinary file, so it cannot be a store";
      return false;
  }
  if (for_writing ? !may_write(path, error) : !may_read(path, error)) {
    problem = for_writing && is_access_denied(error)
                  ? "the file cannot be written (it is read-only)"
                  : "cannot be opened: " + system_reason(error);
    return false;
  }
  // A reader skips this test: a store in a read-only folder passes for reading.
  std::string folder = folder_of(path);
  if (for_writing && !may_write(folder, error)) {
    problem = "the folder " + folder +
              " cannot be written, and a session keeps its journal there";
    return false;
  }
  return true;
}

bool check_free_space(const std::string &folder, std::string &problem) {
  int64_t free = free_bytes(folder);
  // A negative count gives no figure to judge by and passes. 262144 bytes pass too; 262143 are
  // refused and shown as 255 KiB, as the division rounds down.
  if (free < 0 || free >= kLeastFreeBytes) return true;  // SQLite will tell
  problem = "the disk is full (" + std::to_string(free / 1024) + " KiB free)";
  return false;
}

}  // namespace record_store
