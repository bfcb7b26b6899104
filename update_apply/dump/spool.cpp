/*
 * Holds a dump in a scratch file until copy_to() is called. Text put into stream() gathers in
 * Buffer's block, which overflow() and sync() write at offset written_. A failed write marks the
 * stream bad, and copy_to() looks at that before it copies anything.
 */
#include "spool.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "system/file_access.h"
#include "system/scratch_files.h"

namespace {

constexpr std::size_t kBlockSize = 1 << 16;

}  // namespace

Spool::Buffer::Buffer(int descriptor)
    : descriptor_(descriptor), bytes_(kBlockSize) {
  setp(bytes_.data(), bytes_.data() + bytes_.size());
}

Spool::Buffer::int_type Spool::Buffer::overflow(int_type c) {
  // On success sync() has emptied the block, so there is room for c.
  if (sync() != 0) return traits_type::eof();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

int Spool::Buffer::sync() {
  std::size_t size = static_cast<std::size_t>(pptr() - pbase());
  if (size > 0 && !write_all_at(descriptor_, pbase(), size, written_))
    return -1;
  // Moves only after a full write: a block of 65536 bytes and then 100 more leave it at 65636.
  written_ += static_cast<long long>(size);
  setp(bytes_.data(), bytes_.data() + bytes_.size());
  return 0;
}

Spool::Spool()
    : descriptor_(private_scratch_file("update-apply-dump.")), stream_(nullptr) {
  if (descriptor_ < 0)
    throw std::runtime_error("cannot make a file to hold the dump in " +
                             scratch_folder() + ": " + std::strerror(errno));
  buffer_ = std::make_unique<Buffer>(descriptor_);
  // Also clears the bad state that the stream has had since it was built without a buffer.
  stream_.rdbuf(buffer_.get());
}

Spool::~Spool() {
  stream_.rdbuf(nullptr);
  close_file(descriptor_);
}

void Spool::copy_to(std::ostream &out) {
  // Must come first, since size() leaves out bytes still in the block.
  stream_.flush();
  if (!stream_)
    throw std::runtime_error("cannot write the dump to its file in " +
                             scratch_folder() + " (is the disk full?)");
  std::vector<char> block(kBlockSize);
  for (long long at = 0; at < buffer_->size();) {
    ssize_t count = read_at(descriptor_, block.data(), block.size(), at);
    if (count <= 0)
      throw std::runtime_error("cannot read back the dump from its file in " +
                               scratch_folder());
    if (!out.write(block.data(), count)) return;
    at += count;
  }
}
