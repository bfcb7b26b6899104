// What Windows does to files that POSIX does not, met by the store: file
// identity, path forms, names in any letters, reasons told in Windows'
// words, removing a file only once it is closed, and the journal guard over
// the win32 file layer.
#include <sqlite3.h>
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "store_test_support.h"

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::SizeIs;

namespace store_test {
namespace {

namespace fs = std::filesystem;

fs::path native(const std::string &utf8) { return fs::u8path(utf8); }

bool exists(const std::string &utf8) { return fs::exists(native(utf8)); }

std::string with_backslashes(std::string path) {
  for (char &c : path)
    if (c == '/') c = '\\';
  return path;
}

// Adds one group with one item to the store RECORD_STORE names.
void add_one(const std::string &code_content) {
  Session session;
  uint32_t group = session.add_group(code_content);
  session.add_item(group, 1);
  EXPECT_EQ(session.close(), 0) << record_store_last_error();
}

class WindowsFiles : public ::testing::Test {
 protected:
  TempDir dir_;
};

// Each store is its own file, however msvcrt's stat() numbers them (all 0).
TEST_F(WindowsFiles, TwoStoresOpenAtOnceInOneProcessAreTwo) {
  std::string first = dir_.file("first.db"), second = dir_.file("second.db");
  for (const std::string &path : {first, second}) {
    ScopedEnv setting("RECORD_STORE", path);
    add_one("MADE");
  }
  uint32_t handles[2];
  for (int i = 0; i < 2; i++) {
    ScopedEnv setting("RECORD_STORE", i == 0 ? first : second);
    ASSERT_EQ(store().store_open(&handles[i]), 0) << record_store_last_error();
  }
  for (uint32_t handle : handles) EXPECT_EQ(store().store_close(handle), 0);
}

TEST_F(WindowsFiles, TheSameStoreByAnotherSpellingIsStillOneSession) {
  std::string path = dir_.file("records.db");
  ScopedEnv setting("RECORD_STORE", path);
  add_one("MADE");
  uint32_t handle = 0, second = 0;
  ASSERT_EQ(store().store_open(&handle), 0) << record_store_last_error();
  {
    ScopedEnv other("RECORD_STORE", with_backslashes(path));
    EXPECT_EQ(store().store_open(&second), RECORD_STORE_FAILED);
    EXPECT_THAT(record_store_last_error(), HasSubstr("has a session open"));
  }
  EXPECT_EQ(store().store_close(handle), 0);
}

// Every way of naming a file that Windows has, each giving the same store.
TEST_F(WindowsFiles, AStoreIsFoundByEveryFormOfItsPath) {
  std::string path = with_backslashes(dir_.file("records.db"));
  ASSERT_EQ(path[1], ':') << path;
  {
    ScopedEnv setting("RECORD_STORE", path);
    add_one("DRIVE");
  }
  fs::path old_folder = fs::current_path();
  fs::current_path(native(dir_.path()));
  const std::string forms[] = {
      path,                                   // C:\...\records.db
      dir_.file("records.db"),                // C:\.../records.db
      path.substr(2),                         // \...\records.db, this drive
      "records.db",                           // here
      ".\\records.db",
      "..\\" + fs::path(native(dir_.path())).filename().u8string() + "\\records.db",
      "\\\\?\\" + path,                       // \\?\C:\...\records.db
  };
  for (const std::string &form : forms) {
    SCOPED_TRACE(form);
    Contents contents = read_store(form);
    ASSERT_THAT(contents, SizeIs(1));
    EXPECT_EQ(contents[0].code, code("DRIVE"));
  }
  fs::current_path(old_folder);
}

TEST_F(WindowsFiles, AStoreNamedInAnyLettersIsMadeUnderThatName) {
  const std::string name = "Z\xC3\xBCrich \xE5\x95\x86\xE5\xBA\x97 \xCE\xB1.db";  // Zürich 商店 α.db
  std::string folder = dir_.file("\xC3\xA9t\xC3\xA9");  // été
  fs::create_directory(native(folder));
  std::string path = folder + "\\" + name;
  {
    ScopedEnv setting("RECORD_STORE", path);
    add_one("LETTERS");
  }
  EXPECT_TRUE(fs::exists(native(folder) / native(name)));
  Contents contents = read_store(path);
  ASSERT_THAT(contents, SizeIs(1));
  EXPECT_EQ(contents[0].code, code("LETTERS"));
  // Messages give the name back as it was given.
  uint32_t handle = 0;
  EXPECT_NE(record_store_open_reader((folder + "\\missing.db").c_str(), &handle), 0);
  EXPECT_THAT(record_store_last_error(), HasSubstr(folder + "\\missing.db: "));
}

// A host names the store in its process's environment, as the Windows API
// sets it, in any letters.
TEST_F(WindowsFiles, TheSettingIsReadFromTheProcesssEnvironment) {
  std::string path = dir_.file("\xCE\xB1\xCE\xB2.db");  // αβ.db
  ASSERT_TRUE(SetEnvironmentVariableW(L"RECORD_STORE", native(path).c_str()));
  add_one("HOST");
  SetEnvironmentVariableW(L"RECORD_STORE", nullptr);
  EXPECT_TRUE(exists(path));
  EXPECT_THAT(read_store(path), SizeIs(1));
}

// A new store that its only session throws away was never there, though
// Windows cannot remove a file that SQLite still has open.
TEST_F(WindowsFiles, ADiscardedNewStoreLeavesNoFileBehind) {
  std::string path = dir_.file("records.db");
  ScopedEnv setting("RECORD_STORE", path);
  Session session;
  session.add_item(session.add_group("GONE"), 1);
  ASSERT_EQ(record_store_discard(session.handle()), 0);
  EXPECT_EQ(session.close(), 0);
  EXPECT_FALSE(exists(path));
  EXPECT_FALSE(exists(path + "-journal"));
}

TEST_F(WindowsFiles, AStoreInAMissingFolderIsRefusedNamingTheFolder) {
  std::string path = with_backslashes(dir_.file("missing\\records.db"));
  ScopedEnv setting("RECORD_STORE", path);
  uint32_t handle = 0;
  EXPECT_EQ(store().store_open(&handle), RECORD_STORE_FAILED);
  EXPECT_THAT(record_store_last_error(), HasSubstr("does not exist"));
  EXPECT_THAT(record_store_last_error(), Not(HasSubstr("No such process")));
}

uint32_t big_endian(const std::string &bytes, size_t at) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; i++)
    value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

void put_big_endian(std::string &bytes, size_t at, uint32_t value) {
  for (int i = 3; i >= 0; i--, value >>= 8)
    bytes[at + static_cast<size_t>(i)] = static_cast<char>(value & 0xff);
}

// A journal as a session cut off in its commit leaves it, holding the
// first page of the store it was made for, whole and with its checksum.
std::string journal_holding(const std::string &store_bytes) {
  const size_t sector = 512;
  uint32_t page_size = big_endian(store_bytes, 16) >> 16;
  if (page_size == 1) page_size = 65536;
  std::string journal(sector, '\0');
  const unsigned char magic[] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
  journal.replace(0, 8, reinterpret_cast<const char *>(magic), 8);
  put_big_endian(journal, 8, 1);  // records
  put_big_endian(journal, 12, 0);  // the checksums' nonce
  put_big_endian(journal, 16, static_cast<uint32_t>(store_bytes.size() / page_size));
  put_big_endian(journal, 20, sector);
  put_big_endian(journal, 24, page_size);
  std::string page = store_bytes.substr(0, page_size);
  uint32_t sum = 0;  // the nonce, and every 200th byte from the end
  for (int64_t i = int64_t{page_size} - 200; i > 0; i -= 200)
    sum += static_cast<unsigned char>(page[static_cast<size_t>(i)]);
  std::string record(4, '\0');
  put_big_endian(record, 0, 1);
  record += page;
  record += std::string(4, '\0');
  put_big_endian(record, record.size() - 4, sum);
  return journal + record;
}

// The store's own journal, whole and made for the state the file is in, is
// played back over the win32 file layer as over the unix one.
TEST_F(WindowsFiles, TheStoresOwnWholeJournalIsPlayedBack) {
  std::string ours = dir_.file("ours.db");
  ScopedEnv setting("RECORD_STORE", ours);
  add_one("OURS");
  write_file(ours + "-journal", journal_holding(file_bytes(ours)));
  uint32_t handle = 0;
  ASSERT_EQ(store().store_open(&handle), 0) << record_store_last_error();
  EXPECT_EQ(store().store_close(handle), 0) << record_store_last_error();
  EXPECT_FALSE(exists(ours + "-journal"));
  EXPECT_THAT(read_store(ours), SizeIs(1));
}

// A session that adds a group to the store RECORD_STORE names: what the
// store said when it failed, or "" when it was kept.
std::string failure_of_a_session() {
  uint32_t handle = 0;
  if (store().store_open(&handle) != 0) return record_store_last_error();
  std::string c = code("NEW"), t = text("New");
  store().group_new(handle);
  store().group_set_code(handle, c.data());
  store().group_set_text(handle, t.data());
  store().group_save(handle);
  if (store().store_close(handle) != 0) return record_store_last_error();
  return "";
}

// What lies beside a store and is not its own, whole journal for the file's
// very state is refused, named, and left as it is with the store.
TEST_F(WindowsFiles, WhatIsNotTheStoresOwnJournalIsRefusedAndLeftAlone) {
  std::string ours = dir_.file("ours.db"), theirs = dir_.file("theirs.db");
  for (const std::string &path : {ours, theirs}) {
    ScopedEnv setting("RECORD_STORE", path);
    add_one(path == ours ? "OURS" : "THEIRS");
  }
  // The journal of a session from one commit before: saved, and put back
  // once one more session has committed.
  std::string earlier = journal_holding(file_bytes(ours));
  {
    ScopedEnv setting("RECORD_STORE", ours);
    add_one("LATER");
  }
  std::string own = journal_holding(file_bytes(ours));
  std::string damaged = own;
  damaged[damaged.size() - 4 - 200] ^= 0x55;  // a byte the checksum sums
  const std::string beside_journal = ours + "-journal";
  struct Case {
    const char *what;
    std::string place, bytes;  // a folder where bytes is empty
    const char *said;
  } cases[] = {
      {"another store's", beside_journal, journal_holding(file_bytes(theirs)),
       "was not played back into it: it was made for another store"},
      {"one commit earlier", beside_journal, earlier,
       "was not played back into it: it was made for another state"},
      {"cut short", beside_journal, own.substr(0, own.size() - 1000),
       "was not played back into it: it is cut short"},
      {"damaged", beside_journal, damaged, "fails its checksum"},
      {"shorter than a header", beside_journal, own.substr(0, 20),
       "shorter than a journal's header"},
      {"not a journal", beside_journal,
       "a file of another program, not a journal at all\n",
       "it is not a journal"},
      {"a folder", beside_journal, "", "it is a folder, not a journal"},
      {"a WAL file", ours + "-wal", "not ours", "-wal lies beside the store"},
  };
  std::string before = file_bytes(ours);
  ScopedEnv setting("RECORD_STORE", ours);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    if (c.bytes.empty())
      fs::create_directory(native(c.place));
    else
      write_file(c.place, c.bytes);
    std::string failure = failure_of_a_session();
    EXPECT_THAT(failure, HasSubstr(c.said));
    EXPECT_THAT(failure, HasSubstr("nothing was"));
    EXPECT_EQ(file_bytes(ours), before);
    EXPECT_TRUE(exists(c.place));
    fs::remove(native(c.place));
  }
  EXPECT_THAT(read_store(ours), SizeIs(2));
}

// Over the win32 file layer too, a reader holds no lock while its visitors
// run, and a walk that a commit overtakes says so.
TEST_F(WindowsFiles, AWalkOvertakenByACommitSaysSo) {
  std::string path = dir_.file("records.db");
  ScopedEnv setting("RECORD_STORE", path);
  {
    Session session;
    uint32_t group = session.add_group("MANY");
    for (int n = 1; n <= 600; n++) session.add_item(group, n);
  }
  uint32_t reader = 0;
  ASSERT_EQ(record_store_open_reader(path.c_str(), &reader), 0);
  struct Probe {
    int calls = 0, commits = 0;
  } probe;
  auto on_item = [](void *context, const record_store_item *) {
    auto *p = static_cast<Probe *>(context);
    if (p->calls++ == 0) {
      ScopedEnv no_wait("RECORD_STORE_WAIT", "0");
      uint32_t writer = 0;
      if (store().store_open(&writer) == 0) {
        std::string c = code("LATER"), t = text("Later");
        if (store().group_lookup(writer, c.data()) != 0) {
          store().group_new(writer);
          store().group_set_code(writer, c.data());
          store().group_set_text(writer, t.data());
          store().group_save(writer);
        }
        p->commits += store().store_close(writer) == 0;
      }
    }
    return 0;
  };
  EXPECT_EQ(record_store_visit(reader, nullptr, on_item, &probe),
            RECORD_STORE_OVERTAKEN);
  EXPECT_EQ(probe.commits, 1) << "the writer was kept waiting";
  EXPECT_EQ(store().store_close(reader), 0);
}

// A server store needs libpq, which is not shipped for Windows: each form
// of a server's name says so, and shows no password.
TEST_F(WindowsFiles, AServerStoreFailsAtOpenSayingWhy) {
  for (const char *name : {"postgresql://updater@db.example.org/store",
                           "postgresql://updater:LeakMe123@db.example.org/store",
                           "host=db.example.org dbname=store password=LeakMe123"}) {
    SCOPED_TRACE(name);
    ScopedEnv setting("RECORD_STORE", name);
    uint32_t handle = 0;
    EXPECT_EQ(store().store_open(&handle), RECORD_STORE_FAILED);
    std::string why = record_store_last_error();
    EXPECT_THAT(why, HasSubstr("needs libpq, which is not shipped for Windows"));
    EXPECT_THAT(why, Not(HasSubstr("LeakMe123")));
  }
}

TEST(SqliteVersion, IsTheBuiltInOneFromDebiansSource) {
  EXPECT_THAT(record_store_sqlite_version(),
              HasSubstr("built in, from Debian's source package"));
  EXPECT_THAT(record_store_sqlite_version(), HasSubstr(sqlite3_libversion()));
}

// This program links the same built-in SQLite as the store: it has the
// options of Debian's own build, so files behave as with Linux's library.
TEST(SqliteVersion, HasTheOptionsOfDebiansBuild) {
  EXPECT_TRUE(sqlite3_compileoption_used("SECURE_DELETE"));
  EXPECT_TRUE(sqlite3_compileoption_used("MAX_VARIABLE_NUMBER=250000"));
  EXPECT_TRUE(sqlite3_compileoption_used("THREADSAFE=1"));
}

}  // namespace
}  // namespace store_test
