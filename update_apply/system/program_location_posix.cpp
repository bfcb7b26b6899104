/*
 * Builds paths beside the running executable, found through /proc/self/exe, and marks bare names
 * as files with "./".
 */
#include "program_location.h"

#include <unistd.h>

#include <vector>

namespace {

std::string own_folder() {
  std::vector<char> buffer(4096);
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return "";
    // readlink cuts a long path without an error, so a full buffer may hold only part of it and is
    // doubled for another try.
    if (static_cast<size_t>(n) < buffer.size()) {
      std::string path(buffer.data(), static_cast<size_t>(n));
      size_t slash = path.rfind('/');
      // For a program directly in the root, substr would give "", which beside_this_program takes
      // as a failure.
      return slash == 0 ? "/" : path.substr(0, slash);
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

std::string beside_this_program(const std::string &relative) {
  std::string folder = own_folder();
  return folder.empty() ? "" : folder + "/" + relative;
}

std::string as_file_path(const std::string &path) {
  return path.find('/') == std::string::npos ? "./" + path : path;
}
