// The check before the run: a NUL byte is placed by line and column however
// far into the script it lies, for files and for input that has to be
// copied (a FIFO here), and a script that passes is there to be read whole.
#include "apply/script_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <fstream>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>

#include "apply/line_reader.h"
#include "temporary_folder.h"

namespace {

enum class Source { file, fifo };

// Opens path as a script while another thread writes bytes into it, when
// it is a FIFO.
std::unique_ptr<ScriptFile> open_script(const TemporaryFolder &folder,
                                        Source source,
                                        const std::string &bytes) {
  if (source == Source::file)
    return ScriptFile::open(folder.write("script.upd", bytes));
  std::string path = (folder.path() / "script.fifo").string();
  if (mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo");
  // The check stops at a NUL byte; the writer must not die of that.
  std::signal(SIGPIPE, SIG_IGN);
  std::thread writer([&] { std::ofstream(path, std::ios::binary) << bytes; });
  struct Joiner {
    std::thread &thread;
    ~Joiner() { thread.join(); }
  } joiner{writer};
  return ScriptFile::open(path);
}

std::string read_all(const ScriptFile &script) {
  std::string text;
  LineReader reader(script.descriptor());
  while (reader.next()) text += reader.line();
  return text;
}

struct NulCase {
  const char *name;
  std::string bytes;
  std::size_t line;
  std::size_t column;
};

std::string lines(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; i++) text += "REM\n";
  return text;
}

const NulCase kNulCases[] = {
    {"first byte", std::string(1, '\0'), 1, 1},
    {"in a keyword", std::string("ADD_\0ITEM\n", 10), 1, 5},
    {"after a line", std::string("REM\r\n\0", 6), 2, 1},
    {"many blocks on", lines(300000) + std::string("ab\0", 3), 300001, 3},
    {"in a line longer than a block",
     "REM\n" + std::string(700000, 'x') + std::string(1, '\0') + "\n", 2,
     700001},
    // Files this large are checked in pieces at once: the first NUL counts,
    // even when a later piece finds one sooner.
    {"in the first piece of a large file",
     std::string("ab\0\n", 4) + lines(4500000), 1, 3},
    {"in the last piece of a large file",
     lines(4500000) + std::string("ab\0", 3), 4500001, 3},
    {"in two pieces of a large file",
     lines(1500000) + std::string("x\0\n", 3) + lines(2500000) +
         std::string(1, '\0'),
     1500001, 2},
};

void PrintTo(const NulCase &c, std::ostream *out) { *out << c.name; }

class NulByte : public testing::TestWithParam<std::tuple<NulCase, Source>> {};

TEST_P(NulByte, IsPlacedByLineAndColumn) {
  const auto &[c, source] = GetParam();
  TemporaryFolder folder;
  try {
    open_script(folder, source, c.bytes);
    FAIL() << "the script was accepted";
  } catch (const ScriptError &e) {
    std::string where = e.where();
    EXPECT_EQ(where.substr(where.rfind(':') + 1), std::to_string(c.line));
    EXPECT_EQ(std::string(e.what()), "NUL byte in column " +
                                         std::to_string(c.column) +
                                         "; a script must be text");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Anywhere, NulByte,
    testing::Combine(testing::ValuesIn(kNulCases),
                     testing::Values(Source::file, Source::fifo)),
    [](const auto &info) {
      std::string name = std::get<0>(info.param).name;
      for (char &c : name)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
      return name +
             (std::get<1>(info.param) == Source::file ? "_file" : "_fifo");
    });

class CheckedScript : public testing::TestWithParam<Source> {};

TEST_P(CheckedScript, IsReadWholeFromItsStart) {
  // The second is large enough to be checked in pieces.
  for (std::size_t count : {100000, 2500000}) {
    TemporaryFolder folder;
    std::string bytes = lines(count) + std::string(300000, 'y') + "\r\nend";
    std::unique_ptr<ScriptFile> script = open_script(folder, GetParam(), bytes);
    EXPECT_EQ(script->size(), static_cast<long>(bytes.size()));
    EXPECT_EQ(read_all(*script), bytes);
  }
}

INSTANTIATE_TEST_SUITE_P(FileOrCopy, CheckedScript,
                         testing::Values(Source::file, Source::fifo),
                         [](const auto &info) {
                           return std::string(
                               info.param == Source::file ? "file" : "fifo");
                         });

}  // namespace
