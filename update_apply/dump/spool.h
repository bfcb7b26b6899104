// A private file that holds a dump until the whole of it is known to show
// one state of the store; only then is it copied out.  It is a scratch file
// (see system/scratch_files.h): nobody else can open it and nothing is left
// behind however the run ends.  It is written and read back at offsets.
#pragma once

#include <memory>
#include <ostream>
#include <streambuf>
#include <vector>

class Spool {
 public:
  // Throws std::runtime_error when the file cannot be made.
  Spool();
  ~Spool();
  Spool(const Spool &) = delete;
  Spool &operator=(const Spool &) = delete;

  std::ostream &stream() { return stream_; }

  // Copies everything written so far to out.  Throws std::runtime_error
  // when the spool could not be written or read back; a failure to write
  // out shows in out's state.
  void copy_to(std::ostream &out);

 private:
  // Gathers what is written and hands it to the file at the next offset.
  class Buffer : public std::streambuf {
   public:
    explicit Buffer(int descriptor);
    long long size() const { return written_; }

   protected:
    int_type overflow(int_type c) override;
    int sync() override;

   private:
    int descriptor_;
    std::vector<char> bytes_;
    long long written_ = 0;
  };

  int descriptor_;
  std::unique_ptr<Buffer> buffer_;
  std::ostream stream_;
};
