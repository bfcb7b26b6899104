// A private file that holds a dump until the whole of it is known to show
// one state of the store; only then is it copied out.  It lies in $TMPDIR
// (or /tmp) and is unlinked as soon as it is open, so nobody else can open
// it and nothing is left behind however the run ends.
#pragma once

#include <fstream>
#include <ostream>

class Spool {
 public:
  // Throws std::runtime_error when the file cannot be made.
  Spool();
  Spool(const Spool &) = delete;
  Spool &operator=(const Spool &) = delete;

  std::ostream &stream() { return file_; }

  // Copies everything written so far to out.  Throws std::runtime_error
  // when the spool could not be written or read back; a failure to write
  // out shows in out's state.
  void copy_to(std::ostream &out);

 private:
  std::fstream file_;
};
