/*
 * Builds names under the temporary folder for new files and folders, and tests and removes paths.
 * Both makers let the system fill in a template from pattern_for().
 */
#include "scratch_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace {

std::vector<char> pattern_for(const char *name_start) {
  std::string pattern = scratch_folder() + "/" + name_start + "XXXXXX";
  std::vector<char> path(pattern.begin(), pattern.end());
  // The X's are overwritten in place, so the template must be a writable, terminated array.
  path.push_back('\0');
  return path;
}

}  // namespace

std::string scratch_folder() {
  const char *tmp = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset; otherwise names would land in the root folder.
  return tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
}

int private_scratch_file(const char *name_start) {
  std::vector<char> path = pattern_for(name_start);
  int descriptor = mkostemp(path.data(), O_CLOEXEC);
  // The open descriptor keeps the nameless file alive until its last close.
  if (descriptor >= 0) unlink(path.data());
  return descriptor;
}

std::string make_private_folder(const char *name_start) {
  std::vector<char> path = pattern_for(name_start);
  return mkdtemp(path.data()) != nullptr ? path.data() : "";
}

std::string path_in_folder(const std::string &folder, const char *name) {
  return folder + "/" + name;
}

bool path_is_missing(const std::string &path) {
  struct stat status;
  // Other failures, such as a denied folder, give false.
  return stat(path.c_str(), &status) != 0 && errno == ENOENT;
}

void remove_file(const std::string &path) { unlink(path.c_str()); }

void remove_folder(const std::string &path) { rmdir(path.c_str()); }
