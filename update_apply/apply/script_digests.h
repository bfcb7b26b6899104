// The SHA-256 digest of each script of a run, worked out on a thread of its
// own while the run applies them, so that hashing a large script adds
// nothing to the run's time.  It reads each script's file through a
// descriptor of its own, at offsets, never moving where the run reads from;
// what it hashes is what the run applies, as the run checks at its end that
// no script changed (ScriptFile::unchanged).
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "script_file.h"

class ScriptDigests {
 public:
  explicit ScriptDigests(const std::vector<std::unique_ptr<ScriptFile>> &scripts);
  // Stops the hashing, at the next block, if it is still going.
  ~ScriptDigests();
  ScriptDigests(const ScriptDigests &) = delete;
  ScriptDigests &operator=(const ScriptDigests &) = delete;

  // Waits for the digests: "sha256:" and 64 hex digits for each script in
  // order, or "" for one that could not be read.
  const std::vector<std::string> &wait();
  // After wait(): whether memory ran out, leaving digests unknown.
  bool out_of_memory() const { return out_of_memory_; }

 private:
  void run();
  void hash_all();

  std::vector<std::pair<int, long long>> files_;  // own descriptor (-1: none), size
  std::vector<std::string> digests_;
  std::atomic<bool> stop_{false};
  bool out_of_memory_ = false;
  std::thread worker_;
};
