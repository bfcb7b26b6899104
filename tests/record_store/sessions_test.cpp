// Sessions: what one adds appears at store_close, all of it or none;
// sessions of different processes on one store run one after the other.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <csignal>
#include <filesystem>

#include "store_test_support.h"

using ::testing::HasSubstr;
using ::testing::SizeIs;

namespace store_test {
namespace {

#ifndef _WIN32  // these need fork(), pipes or /proc
// One byte through a pipe, to let one process wait for another.
class Signal {
 public:
  Signal() {
    if (pipe(ends_) != 0) throw std::runtime_error("pipe");
  }
  ~Signal() {
    close(ends_[0]);
    close(ends_[1]);
  }
  void raise() { (void)!write(ends_[1], "x", 1); }
  bool wait() {
    char byte;
    return read(ends_[0], &byte, 1) == 1;
  }

 private:
  int ends_[2];
};
#endif  // _WIN32

// Adds group code with items first..last; the number it added.
int add_all(const std::string &group_code, int first, int last) {
  Session session;
  uint32_t group = session.add_group(group_code);
  int added = 0;
  for (int n = first; n <= last; n++) added += session.add_item(group, n);
  return session.close() == 0 ? added : -1;
}

class Sessions : public StoreTest {};

#ifndef _WIN32  // these need fork(), pipes or /proc
TEST_F(Sessions, AProcessThatDiesBeforeClosingLeavesTheStoreAsItWas) {
  add_all("KEPT", 1, 10);
  const std::string before = store_state(path_);
  // Small sessions stay in memory until they commit; a large one has
  // written into the file by the time it dies, and must be undone.
  for (int lost_items : {100, 150000}) {
    for (bool killed : {false, true}) {
      Signal added;
      pid_t child = fork();
      if (child == 0) {
        Session session;
        uint32_t kept = session.add_group("KEPT");
        for (int n = 11; n < 200; n++) session.add_item(kept, n);
        uint32_t group = session.add_group("LOST");
        for (int n = 1; n <= lost_items; n++) session.add_item(group, n);
        added.raise();
        if (killed) pause();
        _exit(0);
      }
      ASSERT_TRUE(added.wait());
      if (killed) kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
      if (lost_items > 100 && !on_server()) {
        ASSERT_NE(file_bytes(path_), before) << "the session never reached the file";
      }
      Contents contents = read_store(path_);
      ASSERT_THAT(contents, SizeIs(1));
      EXPECT_THAT(contents[0].items, SizeIs(10));
      EXPECT_EQ(store_state(path_), before);
      expect_sound(path_);
    }
  }
}

TEST_F(Sessions, ASessionCutOffInItsCommitIsUndoneByWhoeverOpensNext) {
  SQLITE_FILE_ONLY();
  add_all("KEPT", 1, 10);
  const Contents before = read_store(path_);
  const std::string journal = path_ + "-journal";
  for (bool reader_first : {true, false}) {
    // Killed while its pages go into the file: with a cache of one page,
    // they go there long before the commit.
    int status = in_child([this] {
      sqlite3 *db = nullptr;
      sqlite3_open(path_.c_str(), &db);
      sqlite3_exec(db, "PRAGMA cache_size = 1; BEGIN IMMEDIATE;"
                       " CREATE TABLE cut_off(x BLOB);", nullptr, nullptr, nullptr);
      for (int i = 0; i < 200; i++)
        sqlite3_exec(db, "INSERT INTO cut_off VALUES (zeroblob(4000))", nullptr,
                     nullptr, nullptr);
      _exit(std::filesystem::exists(path_ + "-journal") ? 0 : 1);
      return 1;
    });
    ASSERT_EQ(status, 0);
    ASSERT_TRUE(std::filesystem::exists(journal));
    if (reader_first) {
      EXPECT_EQ(read_store(path_), before);
    } else {
      EXPECT_EQ(add_all("KEPT", 1, 10), 0);
    }
    EXPECT_FALSE(std::filesystem::exists(journal));
    EXPECT_EQ(sqlite3_shell(path_, "PRAGMA integrity_check"), "ok\n");
    EXPECT_EQ(read_store(path_), before);
  }
}
#endif  // _WIN32

TEST_F(Sessions, ASessionsAdditionsAppearOnlyAtClose) {
  add_all("A", 1, 1);
  Session session;
  uint32_t group = session.add_group("B");
  session.add_item(group, 1);
  // Another reader sees the store as it was until the session closes.
  EXPECT_THAT(read_store(path_), SizeIs(1));
  EXPECT_THAT(contents_of(session.handle()), SizeIs(2));
  EXPECT_EQ(session.close(), 0);
  EXPECT_THAT(read_store(path_), SizeIs(2));
}

TEST_F(Sessions, ADiscardedSessionStoresNothing) {
  add_all("A", 1, 3);
  const std::string before = store_state(path_);
  Session session;
  uint32_t group = session.add_group("A");
  session.add_item(group, 4);
  session.add_group("B");
  EXPECT_EQ(record_store_discard(session.handle()), 0);
  // The session itself still sees what it added, until it closes.
  EXPECT_THAT(contents_of(session.handle()), SizeIs(2));
  EXPECT_EQ(session.close(), 0);
  EXPECT_EQ(store_state(path_), before);
}

#ifndef _WIN32  // these need fork(), pipes or /proc
size_t open_descriptors() {
  size_t count = 0;
  for ([[maybe_unused]] const auto &entry :
       std::filesystem::directory_iterator("/proc/self/fd"))
    count++;
  return count;
}

// Sessions whose journals grow to megabytes, which the store has the
// system write as they fill, through a descriptor of its own.
TEST_F(Sessions, ALargeJournalLeavesNothingOpenOrBehind) {
  SQLITE_FILE_ONLY();
  add_all("A", 1, 1);
  // Items enough for an index of some 40 pages, all of which a session
  // that adds one item in each of 400 places touches.
  sqlite3_shell(path_,
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n"
                " WHERE i < 160000) INSERT INTO record_item(group_id, number,"
                " text, type) SELECT 1, 2 * i, zeroblob(80), 1 FROM n");
  size_t before = open_descriptors();
  for (int round = 0; round < 3; round++) {
    Session session;
    uint32_t group = session.add_group("A");
    for (int n = 0; n < 400; n++)
      ASSERT_TRUE(session.add_item(group, 800 * n + 2 * round + 3));
    ASSERT_EQ(session.close(), 0);
    EXPECT_EQ(open_descriptors(), before);
    EXPECT_FALSE(std::filesystem::exists(path_ + "-journal"));
  }
  EXPECT_EQ(sqlite3_shell(path_, "SELECT count(*) FROM record_item"),
            std::to_string(160000 + 1 + 3 * 400) + "\n");
  expect_sound(path_);
}

TEST_F(Sessions, TwoProcessesAtOnceAreSerialisedAndAddNothingTwice) {
  Signal first_open, go_on;
  pid_t holder = fork();
  if (holder == 0) {
    Session session;
    first_open.raise();
    go_on.wait();
    uint32_t group = session.add_group("SHARED");
    int added = 0;
    for (int n = 1; n <= 100; n++) added += session.add_item(group, n);
    _exit(session.close() == 0 && added == 100 ? 0 : 1);
  }
  ASSERT_TRUE(first_open.wait());
  // The second asks for the store while the first holds it, and adds what
  // the first did not.
  pid_t second = fork();
  if (second == 0) _exit(add_all("SHARED", 51, 150) == 50 ? 0 : 1);
  // Time for the second to start waiting; the test holds without it.
  usleep(100 * 1000);
  go_on.raise();
  int status;
  waitpid(holder, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  waitpid(second, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  Contents contents = read_store(path_);
  ASSERT_THAT(contents, SizeIs(1));
  ASSERT_THAT(contents[0].items, SizeIs(150));
  for (int i = 0; i < 150; i++) EXPECT_EQ(contents[0].items[i].number, i + 1);
}

TEST_F(Sessions, ASessionWaitsNoLongerThanTheWaitSetting) {
  add_all("A", 1, 1);
  Signal opened, done;
  pid_t holder = fork();
  if (holder == 0) {
    Session session;
    opened.raise();
    done.wait();
    _exit(0);
  }
  ASSERT_TRUE(opened.wait());
  {
    ScopedEnv wait("RECORD_STORE_WAIT", "50");
    uint32_t handle = 1;
    EXPECT_NE(store().store_open(&handle), 0);
    EXPECT_EQ(handle, 0u);
    EXPECT_THAT(record_store_last_error(), HasSubstr(path_ + ": another program"));
    EXPECT_THAT(record_store_last_error(), HasSubstr("50 ms"));
  }
  done.raise();
  waitpid(holder, nullptr, 0);
  EXPECT_EQ(add_all("A", 2, 2), 1);
}
#endif  // _WIN32

// Writes the file header (its own schema version again) from a connection
// of its own, without waiting: fails while anyone holds a lock on the file.
int write_without_waiting(const std::string &path) {
  sqlite3 *db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  sqlite3_stmt *read = nullptr;
  if (rc == SQLITE_OK)
    rc = sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &read, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_step(read) == SQLITE_ROW ? SQLITE_OK : SQLITE_ERROR;
  std::string write =
      "PRAGMA user_version = " + std::to_string(sqlite3_column_int(read, 0));
  sqlite3_finalize(read);
  if (rc == SQLITE_OK)
    rc = sqlite3_exec(db, write.c_str(), nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return rc;
}

TEST_F(Sessions, AReaderHoldsNoLockBetweenItsCallsNorWhileItsVisitorsRun) {
  SQLITE_FILE_ONLY();
  add_all("A", 1, 600);
  uint32_t reader;
  ASSERT_EQ(record_store_open_reader(path_.c_str(), &reader), 0);
  int64_t groups, items;
  ASSERT_EQ(record_store_count(reader, &groups, &items), 0);
  EXPECT_EQ(items, 600);
  EXPECT_EQ(write_without_waiting(path_), SQLITE_OK);

  struct Probe {
    std::string path;
    int calls = 0, failures = 0;
  } probe{path_};
  auto on_item = [](void *context, const record_store_item *) {
    auto *p = static_cast<Probe *>(context);
    if (p->calls++ % 100 == 0 && write_without_waiting(p->path) != SQLITE_OK)
      p->failures++;
    return 0;
  };
  // The writers were never kept waiting; the walk they overtook says so
  // rather than hand on records of two states as one.
  EXPECT_EQ(record_store_visit(reader, nullptr, on_item, &probe),
            RECORD_STORE_OVERTAKEN);
  EXPECT_THAT(record_store_last_error(),
              HasSubstr("committed a session while the store was being read"));
  EXPECT_GT(probe.calls, 100);
  EXPECT_EQ(probe.failures, 0);

  // Left alone, the same walk sees every record.
  Probe quiet{path_};
  EXPECT_EQ(record_store_visit(reader, nullptr,
                               [](void *context, const record_store_item *) {
                                 static_cast<Probe *>(context)->calls++;
                                 return 0;
                               },
                               &quiet),
            0);
  EXPECT_EQ(quiet.calls, 600);
  EXPECT_EQ(store().store_close(reader), 0);
}

#ifndef _WIN32  // these need fork(), pipes or /proc
TEST_F(Sessions, AWriterCommitsWhileAReaderIsOpen) {
  add_all("A", 1, 1);
  uint32_t reader;
  ASSERT_EQ(record_store_open_reader(path_.c_str(), &reader), 0);
  EXPECT_THAT(contents_of(reader), SizeIs(1));
  int status = in_child([] {
    ScopedEnv no_wait("RECORD_STORE_WAIT", "0");
    return add_all("B", 1, 5) == 5 ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
  EXPECT_THAT(contents_of(reader), SizeIs(2));
  store().store_close(reader);
}

// A disk that fills up: every write from now on fails as a full disk does.
// Installed as SQLite's default in a child process, so that the store's
// connections use it.
struct FullDisk {
  static inline sqlite3_vfs vfs;
  static inline sqlite3_io_methods methods;
  static inline const sqlite3_io_methods *real_methods;
  static inline bool full = false;

  static int write(sqlite3_file *file, const void *data, int amount,
                   sqlite3_int64 offset) {
    if (full) return SQLITE_FULL;
    return real_methods->xWrite(file, data, amount, offset);
  }
  static int open(sqlite3_vfs *self, const char *name, sqlite3_file *file,
                  int flags, int *out_flags) {
    sqlite3_vfs *real = static_cast<sqlite3_vfs *>(self->pAppData);
    int rc = real->xOpen(real, name, file, flags, out_flags);
    if (file->pMethods != nullptr) {
      real_methods = file->pMethods;
      methods = *real_methods;
      methods.xWrite = write;
      file->pMethods = &methods;
    }
    return rc;
  }
  static void install() {
    sqlite3_vfs *real = sqlite3_vfs_find(nullptr);
    vfs = *real;
    vfs.zName = "full-disk";
    vfs.pAppData = real;
    vfs.xOpen = open;
    sqlite3_vfs_register(&vfs, 1);
  }
};

TEST_F(Sessions, AFullDiskFailsTheOpenOrTheCloseAndLeavesTheStoreAsItWas) {
  SQLITE_FILE_ONLY();
  EXPECT_EQ(in_child([] {
              FullDisk::install();
              FullDisk::full = true;
              uint32_t handle;
              if (store().store_open(&handle) == 0) return 1;
              std::string error = record_store_last_error();
              return error.find("the disk is full") != std::string::npos ? 0 : 2;
            }),
            0);

  add_all("A", 1, 3);
  const std::string before = file_bytes(path_);
  EXPECT_EQ(in_child([] {
              FullDisk::install();
              Session session;
              uint32_t group = session.add_group("B");
              for (int n = 0; n < 100; n++) session.add_item(group, n);
              FullDisk::full = true;
              if (session.close() != RECORD_STORE_FAILED) return 1;
              std::string error = record_store_last_error();
              return error.find("the disk is full") != std::string::npos ? 0 : 2;
            }),
            0);
  EXPECT_EQ(file_bytes(path_), before);
  EXPECT_EQ(sqlite3_shell(path_, "PRAGMA integrity_check"), "ok\n");
}
#endif  // _WIN32

}  // namespace
}  // namespace store_test
