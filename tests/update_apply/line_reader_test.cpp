// Lines as the apply loop gets them: cut at "\n" with the line end kept,
// zero-terminated, whatever the block size, so also for lines that cross
// blocks or are longer than one.
#include "apply/line_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <ostream>
#include <string>
#include <vector>

#include "temporary_folder.h"

namespace {

// The expected lines joined together give the bytes again, since line ends are kept and nothing is
// dropped.
struct Contents {
  const char *name;
  std::string bytes;
  std::vector<std::string> lines;
};

// Must stay above kContents, which copies it during initialization. At a block size of 64 this
// line spans more than 1,500 blocks.
const std::string kLong(100000, 'x');

// The strings with NUL bytes carry explicit lengths, because a std::string built from a plain
// literal would end at the first NUL.
const Contents kContents[] = {
    {"empty", "", {}},
    {"no line end", "abc", {"abc"}},
    {"line feeds", "a\nbb\n", {"a\n", "bb\n"}},
    {"crlf", "a\r\nb\r\n", {"a\r\n", "b\r\n"}},
    {"empty lines", "\n\n\n", {"\n", "\n", "\n"}},
    {"last line without end", "a\nlast", {"a\n", "last"}},
    {"long line", "s\n" + kLong + "\nt", {"s\n", kLong + "\n", "t"}},
    {"nul bytes",
     std::string("a\n\0b\nc\0\0\nd\n", 11),
     {"a\n", std::string("\0b\n", 3), std::string("c\0\0\n", 4), "d\n"}},
};

void PrintTo(const Contents &c, std::ostream *out) { *out << c.name; }

class LineReaderTest
    : public testing::TestWithParam<std::tuple<Contents, std::size_t>> {};

TEST_P(LineReaderTest, HandsOutEachLineWithItsEnd) {
  const auto &[contents, block_size] = GetParam();
  TemporaryFolder folder;
  int descriptor =
      ::open(folder.write("lines", contents.bytes).c_str(), O_RDONLY);
  ASSERT_GE(descriptor, 0);
  {
    // The inner scope ends the reader's life before the descriptor it reads from is closed.
    LineReader reader(descriptor, block_size);
    for (std::size_t i = 0; i < contents.lines.size(); i++) {
      const std::string &expected = contents.lines[i];
      ASSERT_TRUE(reader.next()) << "line " << i + 1;
      EXPECT_EQ(reader.line(), expected);
      // The zero lies just past the line and is not counted in its size, even where the line holds
      // NUL bytes itself.
      EXPECT_EQ(reader.data()[reader.size()], '\0');
      EXPECT_EQ(reader.number(), i + 1);
      // The position is that of the first NUL, 1 for "c\0\0\n", and npos for a line without one,
      // as find gives it.
      EXPECT_EQ(reader.nul_position(), expected.find('\0'));
    }
    // Asked twice, because the end must stay the end, and it must not be mistaken for a read
    // error.
    EXPECT_FALSE(reader.next());
    EXPECT_FALSE(reader.next());
    EXPECT_FALSE(reader.failed());
  }
  ::close(descriptor);
}

INSTANTIATE_TEST_SUITE_P(
    EachBlockSize, LineReaderTest,
    testing::Combine(testing::ValuesIn(kContents),
                     testing::Values(1, 2, 3, 5, 64,
                                     LineReader::kDefaultBlockSize)),
    [](const auto &info) {
      std::string name = std::get<0>(info.param).name;
      for (char &c : name)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
      // The size is part of the name because each content runs once for each of the six block
      // sizes.
      return name + "_" + std::to_string(std::get<1>(info.param));
    });

TEST(LineReader, ReportsAReadError) {
  TemporaryFolder folder;
  // A directory can be opened for reading, but read on it fails with EISDIR, which gives a
  // dependable error.
  int descriptor = ::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(descriptor, 0);
  {
    LineReader reader(descriptor);
    EXPECT_FALSE(reader.next());
    EXPECT_TRUE(reader.failed());
    EXPECT_EQ(reader.error(), EISDIR);
    // After an error the reader keeps answering false.
    EXPECT_FALSE(reader.next());
  }
  ::close(descriptor);
}

}  // namespace
