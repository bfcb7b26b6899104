// A script named on the command line, opened and checked before the store
// session begins.
//
// The check reads the whole script once, in large blocks (a large file in
// a few pieces at once), and refuses one that holds a NUL byte (no line
// after it could be passed on whole).  A script that cannot be read twice
// (standard input, a pipe) is copied into a private temporary file while
// it is checked, and later read from there.
// Either way the script stays open from the check to the run, so what runs
// is what was checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

// Why a script cannot be used; where() is "FILE" or "FILE:LINE".
class ScriptError : public std::runtime_error {
 public:
  ScriptError(std::string where, const std::string &message)
      : std::runtime_error(message), where_(std::move(where)) {}
  const std::string &where() const { return where_; }

 private:
  std::string where_;
};

class ScriptFile {
 public:
  // Opens and checks the script called name; "-" is standard input.
  // Throws ScriptError.
  static std::unique_ptr<ScriptFile> open(const std::string &name);
  ~ScriptFile();
  ScriptFile(const ScriptFile &) = delete;
  ScriptFile &operator=(const ScriptFile &) = delete;

  // The script as messages name it.
  const std::string &name() const { return name_; }
  // The script's file descriptor, at its start (see line_reader.h).
  int descriptor() const { return descriptor_; }
  // Its length in bytes.
  long size() const { return size_; }
  // Whether the file still has the length and the write time it had when
  // it was checked; false, with why set, when it does not (or cannot be
  // told).  A copy made while checking is always unchanged.
  bool unchanged(std::string &why) const;

 private:
  ScriptFile(std::string name, int descriptor, bool owned);
  void check_and_keep(bool spool);
  long check_in_pieces() const;
  [[noreturn]] void refuse_nul(long checked, const char *block,
                               std::size_t nul) const;

  std::string name_;
  int descriptor_;
  bool owned_;
  long size_ = 0;
  bool spooled_ = false;
  // When the file was last written to, as it was when checked (see
  // FileFacts).
  int64_t written_seconds_ = 0;
  int64_t written_fraction_ = 0;
};

// How standard input is named in messages.
extern const char *const kStandardInputName;
