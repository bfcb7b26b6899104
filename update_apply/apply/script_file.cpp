#include "script_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <thread>
#include <vector>

#include "diagnostics.h"
#include "system/file_access.h"
#include "system/scratch_files.h"

const char *const kStandardInputName = "(standard input)";

namespace {

// Large enough that reading costs few system calls, small enough to stay in
// the processor's cache while it is searched.
constexpr std::size_t kCheckBlockSize = 256 * 1024;

// A large file is checked in pieces of at least this size, each on a thread
// of its own: a processor copies it out of the page cache and searches it
// at a few gigabytes a second, so a script of 64 MiB took 7 to 12 ms
// before its session could begin.  Nothing else runs meanwhile, so a
// script of 100,000 lines (6 MiB) is split too: its run started 0.3 ms
// sooner, of some 40 ms.
constexpr long kPieceSize = 1024 * 1024;
constexpr long kMostPieces = 4;

// The next block of a script being checked: a file's is read where the
// pieces ended (it is not spooled), a pipe's as it comes.
ssize_t read_block(int source, char *block, long at, bool spool) {
  return spool ? read_some(source, block, kCheckBlockSize)
               : read_at(source, block, kCheckBlockSize, at);
}

// One piece of a file being checked: where its first NUL byte lies, or why
// it could not be read.
struct Piece {
  long from = 0;
  long to = 0;
  std::unique_ptr<char[]> block;
  long nul = -1;
  int error = 0;        // the errno of a failed read
  bool ended = false;   // the file ended before the piece did
};

void check_piece(int descriptor, Piece &piece) {
  for (long at = piece.from; at < piece.to;) {
    std::size_t wanted = static_cast<std::size_t>(
        std::min<long>(piece.to - at, static_cast<long>(kCheckBlockSize)));
    ssize_t count = read_at(descriptor, piece.block.get(), wanted, at);
    if (count < 0) {
      piece.error = errno;
      return;
    }
    if (count == 0) {
      piece.ended = true;
      return;
    }
    const char *block = piece.block.get();
    const void *nul =
        std::memchr(block, '\0', static_cast<std::size_t>(count));
    if (nul != nullptr) {
      piece.nul = at + (static_cast<const char *>(nul) - block);
      return;
    }
    at += count;
  }
}

std::string reason(int error) { return std::strerror(error); }

// A temporary file that nothing is left of however the run ends.
int anonymous_file(const std::string &for_name) {
  int descriptor = private_scratch_file("update-apply-");
  if (descriptor < 0)
    throw ScriptError(for_name,
                      "cannot make a temporary copy: " + reason(errno));
  return descriptor;
}

// Counts lines over bytes handed to it in order, to place one byte.
class TextPosition {
 public:
  void pass(const char *bytes, std::size_t size) {
    const char *end = bytes + size;
    for (const char *p = bytes;
         (p = static_cast<const char *>(std::memchr(p, '\n', end - p))) !=
         nullptr;
         p++) {
      line_++;
      line_start_ = offset_ + static_cast<std::size_t>(p + 1 - bytes);
    }
    offset_ += size;
  }
  // Line and column of the next byte, counting from 1.
  std::size_t line() const { return line_; }
  std::size_t column() const { return offset_ - line_start_ + 1; }

 private:
  std::size_t line_ = 1;
  std::size_t offset_ = 0;
  std::size_t line_start_ = 0;
};

}  // namespace

std::unique_ptr<ScriptFile> ScriptFile::open(const std::string &name) {
  if (name == "-") {
    std::unique_ptr<ScriptFile> script(
        new ScriptFile(kStandardInputName, 0, false));
    script->check_and_keep(true);
    return script;
  }
  int descriptor = open_to_read(name);
  if (descriptor < 0) throw ScriptError(name, "cannot open: " + reason(errno));
  std::unique_ptr<ScriptFile> script(new ScriptFile(name, descriptor, true));
  FileFacts facts;
  if (!file_facts(descriptor, facts))
    throw ScriptError(name, "cannot open: " + reason(errno));
  if (facts.directory)
    throw ScriptError(name, "cannot read: " + reason(EISDIR));
  script->check_and_keep(!facts.regular);
  return script;
}

ScriptFile::ScriptFile(std::string name, int descriptor, bool owned)
    : name_(std::move(name)), descriptor_(descriptor), owned_(owned) {}

ScriptFile::~ScriptFile() {
  if (owned_) close_file(descriptor_);
}

void ScriptFile::check_and_keep(bool spool) {
  int source = descriptor_;
  // When spooling, the script is the copy from here on and the source is
  // closed on the way out, whatever happens.
  struct Closer {
    int descriptor = -1;
    ~Closer() {
      if (descriptor >= 0) close_file(descriptor);
    }
  } source_closer;
  if (spool) {
    descriptor_ = anonymous_file(name_);
    if (owned_) source_closer.descriptor = source;
    owned_ = true;
  }
  long checked = spool ? 0 : check_in_pieces();
  long written = 0;  // to the copy
  std::unique_ptr<char[]> block(new char[kCheckBlockSize]);
  for (;;) {
    ssize_t count = read_block(source, block.get(), checked, spool);
    if (count < 0) throw ScriptError(name_, "cannot read: " + reason(errno));
    if (count == 0) break;
    std::size_t size = static_cast<std::size_t>(count);
    const void *nul = std::memchr(block.get(), '\0', size);
    if (nul != nullptr)
      refuse_nul(checked, block.get(),
                 static_cast<std::size_t>(static_cast<const char *>(nul) -
                                          block.get()));
    if (spool && !write_all_at(descriptor_, block.get(), size, written))
      throw ScriptError(name_,
                        "cannot make a temporary copy: " + reason(errno));
    if (spool) written += static_cast<long>(size);
    checked += static_cast<long>(size);
  }
  FileFacts facts;
  if (!file_facts(descriptor_, facts) || !rewind_file(descriptor_))
    throw ScriptError(name_, "cannot read: " + reason(errno));
  size_ = static_cast<long>(facts.size);
  spooled_ = spool;
  written_seconds_ = facts.written_seconds;
  written_fraction_ = facts.written_fraction;
  if (!spool && checked != size_)
    throw ScriptError(name_, "the script changed while it was checked");
}

bool ScriptFile::unchanged(std::string &why) const {
  if (spooled_) return true;
  FileFacts facts;
  if (!file_facts(descriptor_, facts)) {
    why = "cannot be looked at: " + reason(errno);
    return false;
  }
  if (facts.size != size_) {
    why = "the script changed while it was applied: it has " +
          std::to_string(facts.size) + " bytes, and had " +
          std::to_string(size_) + " when it was checked";
    return false;
  }
  if (facts.written_seconds != written_seconds_ ||
      facts.written_fraction != written_fraction_) {
    why = "the script changed while it was applied (it was written to "
          "after it was checked)";
    return false;
  }
  return true;
}

// Checks the whole pieces of a large file at once; returns how many bytes
// from the start were checked, and leaves the rest (all of a small file,
// what the file gained meanwhile) to the block by block loop.
long ScriptFile::check_in_pieces() const {
  FileFacts facts;
  if (!file_facts(descriptor_, facts)) return 0;
  long size = static_cast<long>(facts.size);
  long count = std::min(kMostPieces, size / kPieceSize);
  if (count < 2) return 0;
  std::vector<Piece> pieces(static_cast<std::size_t>(count));
  for (long i = 0; i < count; i++) {
    pieces[i].from = size / count * i;
    pieces[i].to = i + 1 == count ? size : size / count * (i + 1);
    pieces[i].block.reset(new char[kCheckBlockSize]);
  }
  // Nothing may throw between the first thread and the last join.
  std::vector<std::thread> helpers;
  helpers.reserve(pieces.size());
  std::vector<Piece *> left_here{&pieces[0]};
  left_here.reserve(pieces.size());
  for (long i = 1; i < count; i++) {
    try {
      helpers.emplace_back(check_piece, descriptor_, std::ref(pieces[i]));
    } catch (const std::exception &) {  // no thread, or no memory for one
      left_here.push_back(&pieces[i]);
    }
  }
  for (Piece *piece : left_here) check_piece(descriptor_, *piece);
  for (std::thread &helper : helpers) helper.join();
  for (const Piece &piece : pieces) {
    if (piece.error != 0)
      throw ScriptError(name_, "cannot read: " + reason(piece.error));
    if (piece.nul >= 0) refuse_nul(piece.nul, "", 0);
    if (piece.ended) return piece.from;  // the loop finds out the rest
  }
  return size;
}

// Lines are only counted once a NUL is found: the bytes checked before this
// block are read again from the script (or its copy, which holds them too).
void ScriptFile::refuse_nul(long checked, const char *block,
                            std::size_t nul) const {
  TextPosition position;
  std::vector<char> earlier(kCheckBlockSize);
  for (long offset = 0; offset < checked;) {
    std::size_t wanted = static_cast<std::size_t>(
        std::min<long>(checked - offset, static_cast<long>(earlier.size())));
    ssize_t count = read_at(descriptor_, earlier.data(), wanted, offset);
    if (count <= 0) break;
    position.pass(earlier.data(), static_cast<std::size_t>(count));
    offset += count;
  }
  position.pass(block, nul);
  throw ScriptError(location(name_, position.line()),
                    "NUL byte in column " + std::to_string(position.column()) +
                        "; a script must be text");
}
