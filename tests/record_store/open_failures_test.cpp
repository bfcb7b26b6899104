// Files and places that are not a store we may write: store_open refuses
// them with a reason a user understands, and leaves them as they were.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "store_test_support.h"

using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace store_test {
namespace {

// Gives store_open and the reader files, folders and settings that they must refuse, then checks
// the result, the words of record_store_last_error and that the disk is as it was. The helpers
// build the input: make_store writes a whole store through a Session, and make_cut_store shortens
// one. store_open takes no path, so a test points RECORD_STORE at its file with a ScopedEnv first.
// Some tests hold the other side of a rule as well, such as an empty file that does become a
// store.
class OpenFailures : public StoreTest {
 protected:
  // A store made by this library, holding one group.
  void make_store(const std::string &path, int items = 0) {
    // Must come before the session, which opens whatever store RECORD_STORE names. Locals are
    // destroyed in reverse order, so the session also ends before the setting does.
    ScopedEnv setting("RECORD_STORE", path);
    Session session;
    uint32_t group = session.add_group("G");
    for (int n = 0; n < items; n++) session.add_item(group, n);
  }

  // A store of a few pages, cut to the size that cut() gives for its size.
  void make_cut_store(const std::string &path, off_t (*cut)(off_t size)) {
    // cut is a plain function pointer, so only lambdas without captures can be passed for it.
    make_store(path, 2000);
    off_t size = static_cast<off_t>(std::filesystem::file_size(path));
    // A failed ASSERT leaves only this helper: the calling test would carry on with a store that
    // was not cut.
    ASSERT_EQ(truncate(path.c_str(), cut(size)), 0);
  }
};

TEST_F(OpenFailures, FilesThatAreNotOursOrTooNewAreRefusedAndLeftAlone) {
  SQLITE_FILE_ONLY();
  struct Case {
    const char *what;
    // A std::function, because some cases capture this to reach the fixture's helpers.
    std::function<void(const std::string &)> make;
    const char *reason;
  };
  const Case cases[] = {
      {"a text file",
       [](const std::string &path) {
         write_file(path, "ADD_GROUP \"G\",\"this is a script, not a store\"\n"
                          "and it is long enough to be taken for a header\n");
       },
       "not a database"},
      {"another program's database",
       [](const std::string &path) {
         // Has a table but leaves application_id at SQLite's default of 0; the next case has a
         // mark but no table.
         sqlite3_shell(path, "CREATE TABLE t(x); INSERT INTO t VALUES (1);");
       },
       "not a record store"},
      {"a database with another program's mark",
       [](const std::string &path) { sqlite3_shell(path, "PRAGMA application_id = 7;"); },
       "not a record store"},
      {"our mark with a version that never existed",
       [this](const std::string &path) {
         make_store(path);
         sqlite3_shell(path, "PRAGMA user_version = 0;");
       },
       "unknown schema version 0"},
      {"a store of a newer version",
       [this](const std::string &path) {
         make_store(path);
         // Read from the file, so that the case stays one above whatever version this library
         // writes.
         int version = std::stoi(sqlite3_shell(path, "PRAGMA user_version;"));
         sqlite3_shell(path, "PRAGMA user_version = " + std::to_string(version + 1));
       },
       "newer version"},
      // Even when the part cut off held nothing but free space.
      {"a store cut short by a little",
       [this](const std::string &path) {
         // Leaves a size that is no whole number of pages: 40960 bytes would become 40860.
         make_cut_store(path, [](off_t size) { return size - 100; });
       },
       "damaged"},
      {"a store cut short by half",
       [this](const std::string &path) {
         // Half may fall exactly on a page boundary (ten pages of 4096 bytes become five), so a
         // check for a broken last page alone would not catch it.
         make_cut_store(path, [](off_t size) { return size / 2; });
       },
       "damaged"},
  };
  for (const Case &c : cases) {
    // c must be a reference into cases for this subtraction to give its index; the files are case0
    // to case6.
    std::string path = dir_.file(std::string("case") + std::to_string(&c - cases));
    c.make(path);
    // Taken before both opens and compared after them, so a change made by either one shows.
    std::string before = file_bytes(path);
    ScopedEnv setting("RECORD_STORE", path);
    for (bool reader : {false, true}) {
      // Not zero, so that the 0 expected below proves that the failed open wrote the handle.
      uint32_t handle = 99;
      // With a null path the reader goes by RECORD_STORE, so both opens must name the same path in
      // their message.
      int32_t result = reader ? record_store_open_reader(nullptr, &handle)
                              : store().store_open(&handle);
      EXPECT_NE(result, 0) << c.what;
      EXPECT_EQ(handle, 0u) << c.what;
      EXPECT_THAT(record_store_last_error(), StartsWith(path + ": ")) << c.what;
      EXPECT_THAT(record_store_last_error(), HasSubstr(c.reason)) << c.what;
    }
    EXPECT_EQ(file_bytes(path), before) << c.what;
  }
}

TEST_F(OpenFailures, PlacesWhereNoStoreCanBeAreRefused) {
  SQLITE_FILE_ONLY();
  // An ordinary file, which the second case then uses as if it were a folder.
  write_file(dir_.file("plain"), "x");
  struct Case {
    std::string path;
    const char *reason;
  };
  const Case cases[] = {
      {dir_.file("no/such/folder/records.db"), "does not exist"},
      {dir_.file("plain/records.db"), "not a folder"},
      {dir_.path(), "a folder, not a store"},
#ifndef _WIN32
      {"/dev/null", "not an ordinary file"},
#endif
  };
  for (const Case &c : cases) {
    ScopedEnv setting("RECORD_STORE", c.path);
    uint32_t handle;
    EXPECT_NE(store().store_open(&handle), 0) << c.path;
    EXPECT_THAT(record_store_last_error(), StartsWith(c.path + ": "));
    EXPECT_THAT(record_store_last_error(), HasSubstr(c.reason));
  }
  // Checking the topmost missing folder is enough: nothing below it can exist without it.
  EXPECT_FALSE(std::filesystem::exists(dir_.file("no")));
}

// Each thread reads the words of its own last failure, which another
// thread's failure leaves alone.
TEST_F(OpenFailures, EachThreadHasItsOwnLastError) {
  uint32_t handle = 0;
  EXPECT_NE(record_store_open_reader(dir_.file("here.db").c_str(), &handle), 0);
  // Copied, so that the last check compares with the words as they were at this point.
  const std::string here = record_store_last_error();
  ASSERT_THAT(here, HasSubstr("here.db"));
  std::string there_before, there_after;
  // Joined at once, so the locals captured by reference are written before they are checked.
  std::thread([&] {
    // Read before this thread fails itself: an error shared between threads would show here.db.
    there_before = record_store_last_error();
    uint32_t other = 0;
    record_store_open_reader(dir_.file("there.db").c_str(), &other);
    there_after = record_store_last_error();
  }).join();
  EXPECT_EQ(there_before, "");
  EXPECT_THAT(there_after, HasSubstr("there.db"));
  EXPECT_EQ(record_store_last_error(), here);
}

TEST_F(OpenFailures, AReaderNeverCreatesAFile) {
  SQLITE_FILE_ONLY();
  uint32_t handle;
  EXPECT_NE(record_store_open_reader(path_.c_str(), &handle), 0);
  EXPECT_THAT(record_store_last_error(), HasSubstr("does not exist"));
  EXPECT_FALSE(std::filesystem::exists(path_));
  // Nor does it take an empty file for a store.
  write_file(path_, "");
  // store_open would turn this same file into a store, as the next test shows; a reader must
  // refuse it and leave it at zero bytes.
  EXPECT_NE(record_store_open_reader(path_.c_str(), &handle), 0);
  EXPECT_EQ(file_bytes(path_), "");
}

TEST_F(OpenFailures, AnEmptyFileBecomesAStore) {
  SQLITE_FILE_ONLY();
  write_file(path_, "");
  Session session;
  session.add_group("G");
  EXPECT_EQ(session.close(), 0);
  EXPECT_EQ(read_store(path_).size(), 1u);
}

#ifndef _WIN32  // file modes, and a child without privileges
TEST_F(OpenFailures, WithoutWritePermissionTheStoreIsRefused) {
  SQLITE_FILE_ONLY();
  make_store(path_);
  std::string locked_folder = dir_.file("locked");
  std::filesystem::create_directory(locked_folder);
  std::string in_locked_folder = locked_folder + "/records.db";
  make_store(in_locked_folder);
  // The modes change only after both stores are made, since making them needs write permission.
  // This one stops new files in the folder, the next one stops writes to a single file, and each
  // has its own reason.
  chmod(locked_folder.c_str(), 0555);
  chmod(path_.c_str(), 0444);
  struct Case {
    std::string path;
    const char *reason;
  };
  const Case cases[] = {
      {path_, "read-only"},
      {in_locked_folder, "cannot be written"},
      {locked_folder + "/new.db", "cannot be written"},
  };
  for (const Case &c : cases) {
    std::string before = file_bytes(c.path);
    // Root passes over file modes, hence the child without privileges. Its number tells which step
    // failed: 1 the open succeeded, 2 the message was wrong, 3 a reader was refused.
    int status = in_unprivileged_child([&c] {
      ScopedEnv setting("RECORD_STORE", c.path);
      uint32_t handle;
      if (store().store_open(&handle) == 0) return 1;
      std::string error = record_store_last_error();
      // rfind from position 0 can match only at the start, so this asks whether the message begins
      // with the path.
      bool told = error.rfind(c.path + ": ", 0) == 0 &&
                  error.find(c.reason) != std::string::npos;
      if (!told) return 2;
      // Reading needs no write permission.
      if (access(c.path.c_str(), F_OK) == 0 &&
          record_store_open_reader(c.path.c_str(), &handle) != 0)
        return 3;
      // new.db does not exist, so for that case the reader is not tried.
      return 0;
    });
    EXPECT_EQ(status, 0) << c.path;
    EXPECT_EQ(file_bytes(c.path), before);
  }
  EXPECT_FALSE(std::filesystem::exists(locked_folder + "/new.db"));
}
#endif

TEST_F(OpenFailures, AWaitSettingThatIsNotANumberIsRefused) {
  // A lenient parse such as strtol would take 30, -1, 1 and 5 from these.
  for (const char *wait : {"30s", "-1", "1e3", " 5"}) {
    ScopedEnv setting("RECORD_STORE_WAIT", wait);
    uint32_t handle;
    EXPECT_NE(store().store_open(&handle), 0) << wait;
    EXPECT_THAT(record_store_last_error(), HasSubstr("RECORD_STORE_WAIT"));
  }
  EXPECT_FALSE(std::filesystem::exists(path_));
}

TEST_F(OpenFailures, NamesThatSQLiteWouldReadAsInstructionsAreFiles) {
  SQLITE_FILE_ONLY();
  std::string here = std::filesystem::current_path().string();
  // The names are relative, so they must resolve inside the test's own folder.
  std::filesystem::current_path(dir_.path());
  for (const char *name : {"file:x.db?mode=memory", ":memory:"}) {
    ScopedEnv setting("RECORD_STORE", name);
#ifdef _WIN32
    // Names that Windows' files cannot have: refused, never a store in
    // memory that keeps nothing.
    uint32_t handle;
    EXPECT_EQ(store().store_open(&handle), RECORD_STORE_FAILED) << name;
    EXPECT_THAT(record_store_last_error(),
                HasSubstr("which Windows does not allow in file names"));
#else
    {
      Session session;
      session.add_group("G");
    }
    EXPECT_TRUE(std::filesystem::exists(name)) << name;
#endif
  }
  // The working directory belongs to the whole process, so later tests would inherit it.
  std::filesystem::current_path(here);
}

TEST_F(OpenFailures, ASecondSessionOnAFileInOneProcessIsRefusedAtOnce) {
  Session first;
  uint32_t handle = 5;
  EXPECT_NE(store().store_open(&handle), 0);
  EXPECT_THAT(record_store_last_error(), HasSubstr("has a session open"));
  EXPECT_EQ(handle, 0u);
  // Other files, and readers of this one, are fine.
  ScopedEnv other("RECORD_STORE", new_store(dir_, "other.db"));
  Session second;
  uint32_t reader;
  // The path is given outright, because RECORD_STORE now names other.db.
  EXPECT_EQ(record_store_open_reader(path_.c_str(), &reader), 0);
  EXPECT_EQ(store().store_close(reader), 0);
}

TEST_F(OpenFailures, AtMostSixteenHandlesAreOpenAtOnce) {
  make_store(path_);
  std::vector<uint32_t> readers;
  uint32_t handle;
  // The seventeenth open should fail and end the loop with sixteen handles kept; the bound of 100
  // ends it if no limit is met.
  while (record_store_open_reader(path_.c_str(), &handle) == 0 &&
         readers.size() < 100)
    readers.push_back(handle);
  EXPECT_EQ(readers.size(), 16u);
  EXPECT_THAT(record_store_last_error(), HasSubstr("too many"));
  for (uint32_t reader : readers) EXPECT_EQ(store().store_close(reader), 0);
}

}  // namespace
}  // namespace store_test
