// The Windows side of what the SQLite engine asks of the system's files.
#include "system_files.h"

#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "store_test_support.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace record_store {
namespace {

TEST(SystemReason, IsWindowsOwnWordsForItsErrors) {
  std::string reason = system_reason(ERROR_PATH_NOT_FOUND);
  EXPECT_THAT(reason, HasSubstr("(Windows error 3)"));
  EXPECT_THAT(reason, Not(HasSubstr("No such process")));  // strerror(3)
  EXPECT_GT(reason.size(), std::string("(Windows error 3)").size());
  EXPECT_EQ(system_reason(ERROR_DISK_FULL), "the disk is full");
  EXPECT_TRUE(is_disk_full(ERROR_HANDLE_DISK_FULL));
  EXPECT_TRUE(is_access_denied(ERROR_ACCESS_DENIED));
}

TEST(Paths, FolderAndAbsolutenessOfEveryForm) {
  struct Case {
    const char *path, *folder;
    bool absolute;
  } cases[] = {
      {"records.db", ".", false},
      {"sub\\records.db", "sub", false},
      {"sub/records.db", "sub", false},
      {".\\records.db", ".", false},
      {"C:\\records.db", "C:\\", true},
      {"C:\\a\\b\\records.db", "C:\\a\\b", true},
      {"C:/a/records.db", "C:/a", true},
      {"C:records.db", "C:.", true},
      {"\\records.db", "\\", true},
      {"\\a\\records.db", "\\a", true},
      {"\\\\server\\share\\records.db", "\\\\server\\share", true},
      {"/tmp/records.db", "/tmp", true},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(folder_of(c.path), c.folder) << c.path;
    EXPECT_EQ(is_absolute_path(c.path), c.absolute) << c.path;
  }
}

TEST(Paths, NamesWindowsCannotHaveAreTold) {
  for (const char *fine : {"records.db", "C:\\a\\records.db", "C:records.db",
                           "\\\\?\\C:\\a\\records.db", "\\\\server\\share\\r.db"})
    EXPECT_EQ(name_problem(fine), "") << fine;
  for (const char *wrong : {"records.db:stream", ":memory:", "file:x.db?mode=memory",
                            "a*.db", "a\"b.db", "C:\\a<b.db", "a\tb.db"})
    EXPECT_THAT(name_problem(wrong), HasSubstr("Windows does not allow")) << wrong;
}

// From the volume serial number and file index, so two files differ even
// where msvcrt's stat() numbers every file 0.
TEST(FileIdentity, TellsFilesApartAndFollowsOneAcrossSpellings) {
  store_test::TempDir dir;
  std::string a = dir.file("a.db"), b = dir.file("b.db");
  std::ofstream(std::filesystem::u8path(a)) << "a";
  std::ofstream(std::filesystem::u8path(b)) << "b";
  EXPECT_NE(file_identity(a), "");
  EXPECT_NE(file_identity(a), file_identity(b));
  std::string backslashed = a;
  for (char &c : backslashed)
    if (c == '/') c = '\\';
  EXPECT_EQ(file_identity(backslashed), file_identity(a));
  EXPECT_EQ(file_identity(dir.file("missing.db")), "");

  // The file put aside stays, so that its number cannot be had again.
  std::string before = file_identity(a);
  MoveFileW(std::filesystem::u8path(a).c_str(),
            std::filesystem::u8path(a + ".old").c_str());
  std::ofstream(std::filesystem::u8path(b + ".new")) << "new";
  MoveFileW(std::filesystem::u8path(b + ".new").c_str(),
            std::filesystem::u8path(a).c_str());
  EXPECT_NE(file_identity(a), "");
  EXPECT_NE(file_identity(a), before) << "a replaced file is another file";
}

TEST(PathKind, TellsFilesFoldersAndWhatIsMissing) {
  store_test::TempDir dir;
  std::string file = dir.file("a.db");
  std::ofstream(std::filesystem::u8path(file)) << "a";
  SystemError error = 0;
  EXPECT_EQ(path_kind(file, error), PathKind::file);
  EXPECT_EQ(path_kind(dir.path(), error), PathKind::folder);
  EXPECT_EQ(path_kind(dir.file("missing.db"), error), PathKind::missing);
  EXPECT_EQ(path_kind(dir.file("missing\\a.db"), error), PathKind::missing);
}

// The name itself, as the journal's place is looked at before it is opened.
TEST(EntryKind, TellsFilesFoldersAndWhatIsMissing) {
  store_test::TempDir dir;
  std::string file = dir.file("a.db-journal");
  std::ofstream(std::filesystem::u8path(file)) << "a";
  SystemError error = 0;
  EXPECT_EQ(entry_kind(file, error), EntryKind::file);
  EXPECT_EQ(entry_kind(dir.path(), error), EntryKind::folder);
  EXPECT_EQ(entry_kind(dir.file("missing.db-journal"), error),
            EntryKind::missing);
  EXPECT_EQ(entry_kind(dir.file("missing\\a.db-journal"), error),
            EntryKind::missing);
}

}  // namespace
}  // namespace record_store
