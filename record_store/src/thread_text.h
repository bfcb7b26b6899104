// Words and flags kept for each thread apart, without C++ thread_local
// storage: a loaded library's is made at its first use in each thread, and
// the C library's loader ends the process (status 127) when it cannot
// allocate it.  Here a thread's words are allocated when first set, and a
// thread whose words could not be gets a fixed text that says so.
#pragma once

#include <cstddef>
#include <cstdint>

namespace record_store {

class ThreadText {
 public:
  // room: the most bytes kept, the final zero included.
  explicit ThreadText(std::size_t room);
  ~ThreadText();
  ThreadText(const ThreadText &) = delete;
  ThreadText &operator=(const ThreadText &) = delete;

  // Keeps the parts, one after the other, for this thread, cut to the
  // room.  Allocates nothing once the thread has its room.
  void set(const char *text, const char *more = "", const char *yet_more = "",
           const char *last = "");
  void clear();
  // This thread's words, "" when it has none; valid until its next set().
  const char *get() const;

 private:
  std::size_t room_;
  uintptr_t slot_;
  bool usable_;
};

class ThreadFlag {
 public:
  ThreadFlag();
  ~ThreadFlag();
  ThreadFlag(const ThreadFlag &) = delete;
  ThreadFlag &operator=(const ThreadFlag &) = delete;

  void set();
  // Whether it was set in this thread since the last take(); clears it.
  bool take();

 private:
  uintptr_t slot_;
  bool usable_;
};

}  // namespace record_store
