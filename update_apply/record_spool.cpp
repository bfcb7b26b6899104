/*
 * Keeps length-prefixed records in an unlinked temporary file, with one buffer for writing and one
 * window for reading. Appended bytes gather in the buffer until flush() moves them to the file; a
 * read that reaches past the written part flushes first. Offsets count from the first record,
 * whether its bytes are in the file or still in the buffer. The helpers at the end pack and unpack
 * a record's fields, which carry no tags and so must be read in the order they were put.
 */
#include "record_spool.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "scratch_folder.h"

namespace {
constexpr std::size_t kBufferBytes = 1 << 16;
constexpr std::size_t kJumpBytes = 1 << 12;
}

RecordSpool::~RecordSpool() {
  if (fd_ >= 0) close(fd_);
}

void RecordSpool::fail(const char *doing) const {
  throw std::runtime_error(std::string("cannot ") + doing + " the file that " +
                           "holds " + what_ + " in " + scratch_folder() +
                           ": " + std::strerror(errno));
}

// The offset is that of the length, not of the text: a 5-byte record at 0 takes 8 + 5 bytes, so
// the next one gets 13.
uint64_t RecordSpool::append(std::string_view record) {
  uint64_t offset = end_;
  put_number(buffer_, record.size());
  buffer_.append(record);
  end_ += sizeof(uint64_t) + record.size();
  if (buffer_.size() >= kBufferBytes) flush();
  return offset;
}

void RecordSpool::flush() {
  if (buffer_.empty()) return;
  if (fd_ < 0) {
    std::string pattern = scratch_folder() + "/update-apply-held.XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd_ = mkstemp(name.data());
    if (fd_ < 0) fail("make");
    // From here on the file lives only through fd_, and closing that frees its space.
    unlink(name.data());
  }
  const char *from = buffer_.data();
  std::size_t left = buffer_.size();
  while (left > 0) {
    ssize_t wrote = pwrite(fd_, from, left, static_cast<off_t>(written_));
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      // A write of zero bytes sets no errno, yet fail() builds its message from it.
      if (wrote == 0) errno = ENOSPC;
      fail("write");
    }
    from += wrote;
    left -= static_cast<std::size_t>(wrote);
    written_ += static_cast<uint64_t>(wrote);
  }
  buffer_.clear();
}

// Records are mostly read in the order they went in, so each read fills a
// window that the next ones are likely to find themselves in.
void RecordSpool::read_exactly(uint64_t offset, char *to, std::size_t size) {
  if (offset + size > written_) flush();
  if (offset >= window_at_ && offset + size <= window_at_ + window_.size()) {
    std::memcpy(to, window_.data() + (offset - window_at_), size);
    return;
  }
  // A read that goes on from the window takes a large piece; one that
  // jumps elsewhere only a small one, as the next may jump again.
  bool goes_on = offset >= window_at_ && offset <= window_at_ + window_.size();
  std::size_t piece = goes_on ? kBufferBytes : kJumpBytes;
  // The window stops at the end of the file unless the caller asks for more. A jump to 100000 for
  // 8 bytes, with 101000 written, reads min(4096, 1000) = 1000 bytes.
  window_.resize(std::max<std::size_t>(
      size, static_cast<std::size_t>(
                std::min<uint64_t>(piece, written_ - offset))));
  window_at_ = offset;
  std::size_t filled = 0;
  while (filled < window_.size()) {
    ssize_t got = pread(fd_, window_.data() + filled, window_.size() - filled,
                        static_cast<off_t>(offset + filled));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got == 0) errno = EIO;
      // window_at_ has already moved and the window is only partly filled, so leaving it would let
      // a later read take wrong bytes for a hit.
      window_.clear();
      fail("read back");
    }
    filled += static_cast<std::size_t>(got);
  }
  std::memcpy(to, window_.data(), size);
}

void RecordSpool::read_at(uint64_t offset, std::string &record) {
  char size_bytes[sizeof(uint64_t)];
  read_exactly(offset, size_bytes, sizeof size_bytes);
  uint64_t size = RecordFields({size_bytes, sizeof size_bytes}).number();
  record.resize(size);
  read_exactly(offset + sizeof size_bytes, record.data(), size);
}

// Makes the window exactly this range, so that reads within it need no pread(). end lies just past
// the last record's text. A range over 4 MiB is left alone, and its reads go through the usual
// window.
void RecordSpool::keep_at_hand(uint64_t first, uint64_t end) {
  constexpr uint64_t kAtHandBytes = uint64_t{1} << 22;
  if (end <= first || end - first > kAtHandBytes) return;
  if (first >= window_at_ && end <= window_at_ + window_.size()) return;
  std::string bytes(static_cast<std::size_t>(end - first), '\0');
  read_exactly(first, bytes.data(), bytes.size());
  window_ = std::move(bytes);
  window_at_ = first;
}

RecordSpool::Reader RecordSpool::reader() { return Reader(*this); }

// end_ is looked at on each call, so records appended after the reader was made are returned too.
bool RecordSpool::Reader::next(std::string &record) {
  if (at_ >= spool_->end_) return false;
  spool_->read_at(at_, record);
  at_ += sizeof(uint64_t) + record.size();
  return true;
}

void RecordSpool::clear() {
  buffer_.clear();
  window_.clear();
  written_ = 0;
  end_ = 0;
  if (fd_ >= 0 && ftruncate(fd_, 0) != 0) fail("empty");
}

void put_number(std::string &record, uint64_t value) {
  char bytes[sizeof value];
  std::memcpy(bytes, &value, sizeof value);
  record.append(bytes, sizeof bytes);
}

void put_text(std::string &record, std::string_view text) {
  put_number(record, text.size());
  record.append(text);
}

uint64_t RecordFields::number() {
  uint64_t value = 0;
  if (rest_.size() < sizeof value)
    throw std::runtime_error("a held record is cut short");
  std::memcpy(&value, rest_.data(), sizeof value);
  rest_.remove_prefix(sizeof value);
  return value;
}

// The result points into the record's own bytes, so it must not outlive them or their next change.
std::string_view RecordFields::text() {
  uint64_t size = number();
  if (rest_.size() < size)
    throw std::runtime_error("a held record is cut short");
  std::string_view text = rest_.substr(0, size);
  rest_.remove_prefix(size);
  return text;
}
