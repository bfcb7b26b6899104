/*
 * Carries out the file calls on POSIX descriptors. The calls that take an offset use pread and
 * pwrite, which leave the file's position alone, while read_some moves it on. On failure errno
 * tells the caller why.
 */
#include "file_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "retrying.h"

int open_to_read(const std::string &name) {
  return retrying([&] { return ::open(name.c_str(), O_RDONLY | O_CLOEXEC); });
}

ssize_t read_some(int descriptor, char *bytes, std::size_t size) {
  return retrying([&] { return ::read(descriptor, bytes, size); });
}

ssize_t read_at(int descriptor, char *bytes, std::size_t size, long long offset) {
  return retrying([&] {
    return ::pread(descriptor, bytes, size, static_cast<off_t>(offset));
  });
}

bool write_all_at(int descriptor, const char *bytes, std::size_t size,
                  long long offset) {
  // pwrite may take fewer bytes than asked: if 4 of 10 are written, the next round writes 6 at
  // offset + 4. A size of 0 succeeds without a call.
  while (size > 0) {
    ssize_t count = retrying([&] {
      return ::pwrite(descriptor, bytes, size, static_cast<off_t>(offset));
    });
    if (count <= 0) {
      // A count of 0 sets no errno, and trying again could loop forever, so it is reported as EIO.
      if (count == 0) errno = EIO;
      return false;
    }
    bytes += count;
    size -= static_cast<std::size_t>(count);
    offset += count;
  }
  return true;
}

bool rewind_file(int descriptor) { return lseek(descriptor, 0, SEEK_SET) == 0; }

void close_file(int descriptor) { ::close(descriptor); }

bool file_facts(int descriptor, FileFacts &facts) {
  struct stat status;
  if (fstat(descriptor, &status) != 0) return false;
  facts.directory = S_ISDIR(status.st_mode);
  facts.regular = S_ISREG(status.st_mode);
  facts.size = static_cast<long long>(status.st_size);
  // The change time moves on even when a program sets the modification time back.
  facts.written_seconds = static_cast<int64_t>(status.st_ctim.tv_sec);
  facts.written_fraction = static_cast<int64_t>(status.st_ctim.tv_nsec);
  return true;
}
