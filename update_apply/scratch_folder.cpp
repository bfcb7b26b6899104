/*
 * Makes scratch files that exist only through their descriptor: the name is removed at once, and
 * the system frees the data when the last descriptor closes.
 */
#include "scratch_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

std::string scratch_folder() {
  const char *tmp = std::getenv("TMPDIR");
  // TMPDIR set but empty counts as unset.
  return tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
}

int unlinked_scratch_file(const char *name_start) {
  std::string pattern = scratch_folder() + "/" + name_start + "XXXXXX";
  std::vector<char> path(pattern.begin(), pattern.end());
  path.push_back('\0');
  int descriptor = mkostemp(path.data(), O_CLOEXEC);
  if (descriptor >= 0) unlink(path.data());
  return descriptor;
}
