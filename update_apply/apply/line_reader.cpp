/*
 * Cuts buffered bytes into lines in place: next() finds a newline, writes a zero over the byte
 * after it and puts that byte back on the following call. When no newline is buffered, read_more()
 * shifts the unfinished line to the front, doubles a full buffer and reads once. Positions are
 * offsets, so they survive a realloc, but a shift has to adjust them all.
 */
#include "line_reader.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "system/file_access.h"

LineReader::LineReader(int descriptor, std::size_t block_size)
    : descriptor_(descriptor), capacity_(block_size > 0 ? block_size : 1) {}

LineReader::~LineReader() { std::free(buffer_); }

bool LineReader::next() {
  if (error_ != 0) return false;
  // Give the next line back the byte that ended this one.
  if (line_end_ < filled_) buffer_[line_end_] = covered_;
  line_start_ = line_end_;
  // npos compares greater than any offset, so a buffer known to hold no NUL is not searched again.
  if (nul_ < line_start_) find_nul(line_start_);
  std::size_t scanned = line_start_;
  for (;;) {
    const void *newline =
        scanned < filled_
            ? std::memchr(buffer_ + scanned, '\n', filled_ - scanned)
            : nullptr;
    if (newline != nullptr) {
      line_end_ = static_cast<std::size_t>(static_cast<const char *>(newline) -
                                           buffer_) +
                  1;
      break;
    }
    if (at_end_) {
      if (line_start_ == filled_) return false;
      line_end_ = filled_;
      break;
    }
    // Computed before read_more() moves the line to offset 0; the bytes already searched are
    // skipped.
    scanned = filled_ - line_start_;
    if (!read_more()) {
      // A read error drops the partial line.
      line_end_ = line_start_;
      return false;
    }
  }
  // With "ab\ncd" buffered the line ends at 3, so 'c' is saved. A line ending at filled_ puts its
  // zero in the spare byte.
  if (line_end_ < filled_) covered_ = buffer_[line_end_];
  buffer_[line_end_] = '\0';
  number_++;
  return true;
}

// Moves the unfinished line to the front, makes room, and reads once.
bool LineReader::read_more() {
  if (buffer_ == nullptr) {
    buffer_ = static_cast<char *>(std::malloc(capacity_ + 1));
    if (buffer_ == nullptr) {
      error_ = ENOMEM;
      return false;
    }
  }
  if (line_start_ > 0) {
    std::memmove(buffer_, buffer_ + line_start_, filled_ - line_start_);
    filled_ -= line_start_;
    if (nul_ != std::string_view::npos) nul_ -= line_start_;
    line_start_ = line_end_ = 0;
  }
  if (filled_ == capacity_) {
    // Keeps 2 * capacity_ + 1 from wrapping.
    if (capacity_ > (SIZE_MAX - 1) / 2) {
      error_ = ENOMEM;
      return false;
    }
    char *larger =
        static_cast<char *>(std::realloc(buffer_, 2 * capacity_ + 1));
    if (larger == nullptr) {
      error_ = ENOMEM;
      return false;
    }
    buffer_ = larger;
    capacity_ *= 2;
  }
  ssize_t count = read_some(descriptor_, buffer_ + filled_, capacity_ - filled_);
  if (count < 0) {
    error_ = errno != 0 ? errno : EIO;
    return false;
  }
  if (count == 0) {
    at_end_ = true;
    return true;
  }
  std::size_t old_filled = filled_;
  filled_ += static_cast<std::size_t>(count);
  if (nul_ == std::string_view::npos) find_nul(old_filled);
  return true;
}

void LineReader::find_nul(std::size_t from) {
  const void *nul = from < filled_
                        ? std::memchr(buffer_ + from, '\0', filled_ - from)
                        : nullptr;
  nul_ =
      nul == nullptr
          ? std::string_view::npos
          : static_cast<std::size_t>(static_cast<const char *>(nul) - buffer_);
}
