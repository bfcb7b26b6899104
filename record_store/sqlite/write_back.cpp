#include "write_back.h"

#include <fcntl.h>
#include <unistd.h>

namespace record_store {
namespace {

// Bytes written between hints: a session that changes 16 MiB of pages
// gives sixteen.
constexpr int64_t kHintBytes = int64_t{1} << 20;

}  // namespace

void WriteBack::begin(const char *journal_name) {
#ifdef SYNC_FILE_RANGE_WRITE
  fd_ = open(journal_name, O_RDONLY | O_CLOEXEC);
#else
  (void)journal_name;
#endif
  unhinted_ = 0;
}

void WriteBack::written(int64_t bytes) {
  if (fd_ < 0) return;
  unhinted_ += bytes;
  if (unhinted_ < kHintBytes) return;
  unhinted_ = 0;
#ifdef SYNC_FILE_RANGE_WRITE
  // Whatever of the file is waiting to be written; a failure here is met
  // again by the sync that counts.
  if (sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE) != 0) end();
#endif
}

void WriteBack::end() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

}  // namespace record_store
