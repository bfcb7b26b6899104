/*
 * Picks the directory for temporary files; an empty TMPDIR counts as unset.
 */
#include "scratch_folder.h"

#include <cstdlib>

std::string scratch_folder() {
  const char *tmp = std::getenv("TMPDIR");
  return tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
}
