// Reads a stream one line at a time into one buffer that is reused, so
// memory follows the longest line and not the length of the stream.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string_view>

class LineReader {
 public:
  // Reads from stream, which stays the caller's.
  explicit LineReader(std::FILE *stream);
  ~LineReader();
  LineReader(const LineReader &) = delete;
  LineReader &operator=(const LineReader &) = delete;

  // Reads the next line, with its line ending ("\n", "\r\n", or none on a
  // last line that has none).  Returns false at the end of the stream or on
  // a read error; failed() tells which.
  bool next();

  // The line last read, zero-terminated.  Valid until the next call.
  const char *data() const { return buffer_; }
  std::size_t size() const { return size_; }
  std::string_view line() const { return {buffer_, size_}; }
  // Its number, counting from 1.
  std::size_t number() const { return number_; }
  // Where in the line the first NUL byte is, or npos.
  std::size_t nul_position() const;

  bool failed() const { return error_ != 0; }
  // The errno of the read error.
  int error() const { return error_; }

 private:
  std::FILE *stream_;
  char *buffer_ = nullptr;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
  std::size_t number_ = 0;
  int error_ = 0;
};
