/*
 * Reads lines through getline(), which grows the one buffer as needed; the destructor frees it.
 */
#include "line_reader.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

LineReader::LineReader(std::FILE *stream) : stream_(stream) {}

LineReader::~LineReader() { std::free(buffer_); }

bool LineReader::next() {
  // Cleared because getline() also returns -1 at a plain end of stream, where an old ENOMEM would
  // pass for a read error.
  errno = 0;
  ssize_t n = getline(&buffer_, &capacity_, stream_);
  if (n < 0) {
    size_ = 0;
    if (std::ferror(stream_) || errno == ENOMEM)
      error_ = errno != 0 ? errno : EIO;
    return false;
  }
  size_ = static_cast<std::size_t>(n);
  number_++;
  return true;
}

std::size_t LineReader::nul_position() const {
  const void *nul = std::memchr(buffer_, '\0', size_);
  return nul == nullptr ? std::string_view::npos
                        : static_cast<std::size_t>(
                              static_cast<const char *>(nul) - buffer_);
}
