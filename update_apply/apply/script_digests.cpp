#include "script_digests.h"

#include <cerrno>
#include <new>

#include "sha256.h"
#include "system/file_access.h"

namespace {

// A quarter of a MiB: few reads, and little added to the run's peak memory.
constexpr std::size_t kBlock = std::size_t{1} << 18;

}  // namespace

ScriptDigests::ScriptDigests(
    const std::vector<std::unique_ptr<ScriptFile>> &scripts)
    : digests_(scripts.size()) {
  for (const auto &script : scripts)
    files_.emplace_back(open_again_to_read(script->descriptor()), script->size());
  worker_ = std::thread([this] { run(); });
}

ScriptDigests::~ScriptDigests() {
  stop_ = true;
  if (worker_.joinable()) worker_.join();
  for (const auto &[descriptor, size] : files_)
    if (descriptor >= 0) close_file(descriptor);
}

const std::vector<std::string> &ScriptDigests::wait() {
  if (worker_.joinable()) worker_.join();
  return digests_;
}

// On a thread of its own, nothing may escape: an allocation that fails is
// told to the run, which then keeps nothing.
void ScriptDigests::run() {
  try {
    hash_all();
  } catch (const std::bad_alloc &) {
    out_of_memory_ = true;
  }
}

void ScriptDigests::hash_all() {
  std::vector<char> block(kBlock);
  for (std::size_t i = 0; i < files_.size(); i++) {
    auto [descriptor, size] = files_[i];
    if (descriptor < 0) continue;  // its digest stays unknown
    Sha256 digest;
    long long at = 0;
    bool read_all = true;
    while (at < size) {
      if (stop_) return;
      ssize_t got = read_at(descriptor, block.data(), block.size(), at);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        read_all = false;
        break;
      }
      digest.add(block.data(), static_cast<std::size_t>(got));
      at += got;
    }
    if (read_all) digests_[i] = "sha256:" + digest.hex_digest();
  }
}
