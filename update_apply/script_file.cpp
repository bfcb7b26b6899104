/*
 * Opens a script and proves it can be read as text before anything uses it. open() picks the
 * source and decides whether it must be copied; check_and_keep() then reads it once from start to
 * end, refusing NUL bytes, measures it and rewinds it. Whatever the source was, stream_ ends as a
 * seekable file placed at its beginning. Every failure leaves as a ScriptError.
 */
#include "script_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "diagnostics.h"
#include "line_reader.h"

const char *const kStandardInputName = "(standard input)";

namespace {

std::string reason(int error) { return std::strerror(error); }

// A temporary file that is gone from the file system as soon as it exists.
std::FILE *anonymous_file(const std::string &for_name) {
  const char *directory = std::getenv("TMPDIR");
  std::string pattern =
      std::string(directory && *directory ? directory : "/tmp") +
      "/update-apply-XXXXXX";
  std::vector<char> path(pattern.begin(), pattern.end());
  path.push_back('\0');
  // mkstemp() replaces the six X characters in place, so it needs a writable array with its own
  // terminator.
  int fd = mkstemp(path.data());
  if (fd < 0)
    throw ScriptError(for_name,
                      "cannot make a temporary copy: " + reason(errno));
  unlink(path.data());
  std::FILE *file = fdopen(fd, "w+");
  if (file == nullptr) {
    // close() may change errno, so the reason is saved first.
    int error = errno;
    ::close(fd);
    throw ScriptError(for_name,
                      "cannot make a temporary copy: " + reason(error));
  }
  return file;
}

}  // namespace

std::unique_ptr<ScriptFile> ScriptFile::open(const std::string &name) {
  if (name == "-") {
    std::unique_ptr<ScriptFile> script(
        new ScriptFile(kStandardInputName, stdin, false));
    // Standard input is spooled even when it is redirected from a file, and not being owned, it is
    // left open.
    script->check_and_keep(true);
    return script;
  }
  std::FILE *stream = std::fopen(name.c_str(), "r");
  if (stream == nullptr)
    throw ScriptError(name, "cannot open: " + reason(errno));
  // From here the ScriptFile owns the stream, so the throws below close it.
  std::unique_ptr<ScriptFile> script(new ScriptFile(name, stream, true));
  struct stat status;
  if (fstat(fileno(stream), &status) != 0)
    throw ScriptError(name, "cannot open: " + reason(errno));
  // On Linux fopen() can open a directory for reading, and only a later read would fail.
  if (S_ISDIR(status.st_mode))
    throw ScriptError(name, "cannot read: " + reason(EISDIR));
  // A pipe or device cannot be rewound for a second reading, so anything but a regular file is
  // copied.
  script->check_and_keep(!S_ISREG(status.st_mode));
  return script;
}

ScriptFile::ScriptFile(std::string name, std::FILE *stream, bool owned)
    : name_(std::move(name)), stream_(stream), owned_(owned) {}

ScriptFile::~ScriptFile() {
  if (owned_) std::fclose(stream_);
}

void ScriptFile::check_and_keep(bool spool) {
  std::FILE *source = stream_;
  // When spooling, the script is the copy from here on and the source is
  // closed on the way out, whatever happens.
  std::unique_ptr<std::FILE, int (*)(std::FILE *)> source_closer(nullptr,
                                                                 std::fclose);
  if (spool) {
    // If this throws, stream_ and owned_ still describe the source, and the destructor treats it
    // correctly.
    stream_ = anonymous_file(name_);
    if (owned_) source_closer.reset(source);
    owned_ = true;
  }
  LineReader reader(source);
  while (reader.next()) {
    // The position counts from 0 and the column from 1: a NUL at position 0 is reported in column
    // 1.
    std::size_t nul = reader.nul_position();
    if (nul != std::string_view::npos)
      throw ScriptError(location(name_, reader.number()),
                        "NUL byte in column " + std::to_string(nul + 1) +
                            "; a script must be text");
    if (spool &&
        std::fwrite(reader.data(), 1, reader.size(), stream_) != reader.size())
      throw ScriptError(name_,
                        "cannot make a temporary copy: " + reason(errno));
  }
  if (reader.failed())
    throw ScriptError(name_, "cannot read: " + reason(reader.error()));
  // Buffered writes may fail only now, for instance on a full disk.
  if (spool && std::fflush(stream_) != 0)
    throw ScriptError(name_, "cannot make a temporary copy: " + reason(errno));
  if (std::fseek(stream_, 0, SEEK_END) != 0)
    throw ScriptError(name_, "cannot read: " + reason(errno));
  size_ = std::ftell(stream_);
  // Needed without a copy too, since the check itself read the stream to its end.
  std::rewind(stream_);
}
