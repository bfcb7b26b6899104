/*
 * Holds dump output in an unnamed temporary file: callers write through stream(), then copy_to()
 * flushes, rewinds and copies the bytes out in blocks.
 */
#include "spool.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "scratch_folder.h"

Spool::Spool() {
  std::string pattern = scratch_folder() + "/update-apply-dump.XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = mkstemp(name.data());
  if (fd < 0)
    throw std::runtime_error("cannot make a file to hold the dump in " +
                             scratch_folder() + ": " + std::strerror(errno));
  // mkstemp made it ours alone (0600); the stream opens that same file
  // before the name goes.
  file_.open(name.data(), std::ios::in | std::ios::out | std::ios::trunc |
                              std::ios::binary);
  unlink(name.data());
  close(fd);
  // Checked after unlink() and close(), so that a failed open leaves neither the name nor the
  // descriptor behind.
  if (!file_)
    throw std::runtime_error("cannot open the file that holds the dump in " +
                             scratch_folder());
}

void Spool::copy_to(std::ostream &out) {
  // Buffered bytes go to the file here, so a full disk throws before out gets anything.
  file_.flush();
  if (!file_)
    throw std::runtime_error("cannot write the dump to its file in " +
                             scratch_folder() + " (is the disk full?)");
  file_.seekg(0);
  std::vector<char> buffer(1 << 16);
  const auto size = static_cast<std::streamsize>(buffer.size());
  // The last block is usually short, which fails the read but leaves gcount() above 0: 70000 bytes
  // come as 65536, then 4464, then 0, which ends the loop.
  while (file_.read(buffer.data(), size) || file_.gcount() > 0) {
    if (!out.write(buffer.data(), file_.gcount())) return;
  }
  if (file_.bad())
    throw std::runtime_error("cannot read back the dump from its file in " +
                             scratch_folder());
}
