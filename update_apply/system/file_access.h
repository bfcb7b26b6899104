// The file calls that the scripts, their copies and the dump's spool are
// read and written with.  Files are file descriptors (on Windows the C
// runtime's, over a handle opened for binary use) and names are UTF-8.  A
// failed call returns -1 (false) with errno set.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

// Opens the file called name to read it, a folder too (facts() then tells).
int open_to_read(const std::string &name);

// Reads from where the file stands, as read(2): 0 at its end.
ssize_t read_some(int descriptor, char *bytes, std::size_t size);

// Reads at offset; where the file stands afterwards is not defined.
ssize_t read_at(int descriptor, char *bytes, std::size_t size, long long offset);

// Writes all of bytes at offset; where the file stands afterwards is not
// defined.
bool write_all_at(int descriptor, const char *bytes, std::size_t size,
                  long long offset);

// Sets the file to stand at its start.
bool rewind_file(int descriptor);

void close_file(int descriptor);

struct FileFacts {
  bool directory = false;
  // A file on a disk, which can be read twice (not a pipe or a console).
  bool regular = false;
  long long size = 0;
  // Changes whenever the file is written to: the change time on POSIX, the
  // last write time on Windows.
  int64_t written_seconds = 0;
  int64_t written_fraction = 0;
};
bool file_facts(int descriptor, FileFacts &facts);
