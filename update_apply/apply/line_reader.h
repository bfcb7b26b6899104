// Reads a file descriptor one line at a time.  The file is read in large
// blocks into one buffer that is reused, and each line is handed out where
// it lies in that buffer, so memory follows the block size or the longest
// line, whichever is larger, and not the length of the file.
#pragma once

#include <cstddef>
#include <string_view>

class LineReader {
 public:
  static constexpr std::size_t kDefaultBlockSize = 64 * 1024;

  // Reads from descriptor, which stays the caller's, from where it stands.
  explicit LineReader(int descriptor,
                      std::size_t block_size = kDefaultBlockSize);
  ~LineReader();
  LineReader(const LineReader &) = delete;
  LineReader &operator=(const LineReader &) = delete;

  // Reads the next line, with its line ending ("\n", "\r\n", or none on a
  // last line that has none).  Returns false at the end of the file or on
  // a read error; failed() tells which.
  bool next();

  // The line last read, zero-terminated.  Valid until the next call.
  const char *data() const { return buffer_ + line_start_; }
  std::size_t size() const { return line_end_ - line_start_; }
  std::string_view line() const { return {data(), size()}; }
  // Its number, counting from 1.
  std::size_t number() const { return number_; }
  // Where in the line the first NUL byte is, or npos.
  std::size_t nul_position() const {
    return nul_ < line_end_ ? nul_ - line_start_ : std::string_view::npos;
  }

  bool failed() const { return error_ != 0; }
  // The errno of the read error.
  int error() const { return error_; }

 private:
  bool read_more();
  void find_nul(std::size_t from);

  int descriptor_;
  // capacity_ bytes of file and one more for the terminator of a line that
  // ends where the buffered bytes end.
  char *buffer_ = nullptr;
  std::size_t capacity_;
  std::size_t filled_ = 0;
  std::size_t line_start_ = 0;
  std::size_t line_end_ = 0;
  // The byte that the current line's terminator covers.
  char covered_ = '\0';
  // The first NUL byte at or after line_start_, or npos.
  std::size_t nul_ = std::string_view::npos;
  std::size_t number_ = 0;
  bool at_end_ = false;
  int error_ = 0;
};
