// The history a store keeps: every kept session recorded with what its host
// said of it, and every record knowing the session that added it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

#include <string>
#include <vector>

#include "store_test_support.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

namespace store_test {
namespace {

// Holds its own copies of an entry's strings, so a test can compare sessions after the visit is
// over without depending on how long the store keeps its pointers good.
struct Recorded {
  int64_t serial;
  std::string started, ended, host, user, program;
  int64_t lines_read, groups_added, items_added;
  std::vector<std::string> scripts;  // "name size digest"
};

// The context is the vector that Reader::sessions passes in. Entries are appended as they arrive,
// so the order the tests check is the store's own.
int take(void *context, const record_store_session_entry *entry) {
  Recorded recorded{entry->serial, entry->started,      entry->ended,
                    entry->host,   entry->user,         entry->program,
                    entry->lines_read, entry->groups_added, entry->items_added,
                    {}};
  // Joins a script's three fields into one string that a matcher can compare: name "a.upd", size
  // 70 and digest "sha256:aa" become "a.upd 70 sha256:aa".
  for (uint32_t i = 0; i < entry->script_count; i++)
    recorded.scripts.push_back(std::string(entry->scripts[i].name) + " " +
                               std::to_string(entry->scripts[i].size) + " " +
                               entry->scripts[i].digest);
  static_cast<std::vector<Recorded> *>(context)->push_back(recorded);
  return 0;
}

// What a reader of the store finds: the sessions, newest first, and the
// records one of them added, as "CODE" and "CODE number" lines.
class Reader {
 public:
  // A constructor cannot use the fatal ASSERT macros, so a failed open is reported here and the
  // test carries on with whatever handle_ then holds.
  explicit Reader(const std::string &path) {
    EXPECT_EQ(record_store_open_reader(path.c_str(), &handle_), 0)
        << record_store_last_error();
  }
  ~Reader() { store().store_close(handle_); }

  // A limit of 0 means no limit: the first test gets its three sessions that way, and just the
  // newest with a limit of 1.
  std::vector<Recorded> sessions(uint32_t limit = 0) {
    std::vector<Recorded> found;
    EXPECT_EQ(record_store_visit_sessions(handle_, limit, take, &found), 0)
        << record_store_last_error();
    return found;
  }

  // Both callbacks share one Walked, and an item's line takes its code from the group visited
  // last. The result is therefore right only if the store visits a group before its items. Serial
  // 0 asks for the records that belong to no session.
  std::vector<std::string> added_by(int64_t serial) {
    Walked walked;
    EXPECT_EQ(record_store_visit_session(handle_, serial, on_group, on_item,
                                         &walked),
              0)
        << record_store_last_error();
    return walked.lines;
  }

 private:
  struct Walked {
    std::vector<std::string> lines;
    std::string code;
  };
  // Codes are fixed-width and padded with spaces, so the width is passed instead of relying on a
  // terminator. For "FRUIT" and padding the last non-space is at 4 and five characters stay. For a
  // field of spaces, npos + 1 wraps to 0 and gives an empty string.
  static std::string trimmed(const char *bytes, size_t width) {
    std::string text(bytes, width);
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
  static int on_group(void *context, const record_store_group *group) {
    auto *walked = static_cast<Walked *>(context);
    walked->code = trimmed(group->code, RECORD_STORE_CODE_WIDTH);
    walked->lines.push_back(walked->code);
    return 0;
  }
  static int on_item(void *context, const record_store_item *item) {
    auto *walked = static_cast<Walked *>(context);
    walked->lines.push_back(walked->code + " " + std::to_string(item->number));
    return 0;
  }

  uint32_t handle_ = 0;
};

// The run borrows the scripts' storage just for the call. A failed ASSERT leaves this helper, not
// the test that called it.
void describe(const Session &session, const char *program, int64_t lines,
              const std::vector<record_store_script> &scripts) {
  record_store_run run{program, lines, static_cast<uint32_t>(scripts.size()),
                       scripts.data()};
  ASSERT_EQ(record_store_describe_run(session.handle(), &run), 0);
}

using History = StoreTest;

// The sessions sit in blocks of their own, so one ends before the next begins and the last has
// ended before the reader opens.
TEST_F(History, RecordsEachKeptSessionWithWhatItsHostSaidAndWhatItAdded) {
  {
    Session first;
    uint32_t fruit = first.add_group("FRUIT", "Fruit");
    first.add_item(fruit, 1, "Apple");
    first.add_item(fruit, 2, "Plum");
    describe(first, "host 1.0", 3, {{"a.upd", 70, "sha256:aa"}});
  }
  {
    // Discarded: never recorded, and takes no serial.
    Session discarded;
    discarded.add_group("GONE");
    ASSERT_EQ(record_store_discard(discarded.handle()), 0);
  }
  {
    // FRUIT exists already, so this session adds nothing, yet it must still be recorded, with both
    // counts at zero. The lone \xe9 byte is not valid UTF-8 and has to come back unchanged, as
    // does a size of 0.
    Session nothing_new;
    nothing_new.add_group("FRUIT");
    describe(nothing_new, "host 1.0", 1,
             {{"b.upd", 12, "sha256:bb"}, {"c\xe9.upd", 0, "sha256:cc"}});
  }
  {
    // A host that says nothing: the store still knows when, where and what.
    Session silent;
    // Adding an existing code yields a group that can take items, so Quince lands in a group that
    // an earlier session added.
    uint32_t fruit = silent.add_group("FRUIT");
    silent.add_item(fruit, 42, "Quince");
    silent.add_group("VEG");
  }

  Reader reader(path_);
  std::vector<Recorded> sessions = reader.sessions();
  ASSERT_THAT(sessions, SizeIs(3));
  const Recorded &silent = sessions[0], &nothing_new = sessions[1],
                 &first = sessions[2];
  EXPECT_GT(silent.serial, nothing_new.serial);
  EXPECT_GT(nothing_new.serial, first.serial);
  EXPECT_EQ(first.program, "host 1.0");
  EXPECT_EQ(first.lines_read, 3);
  EXPECT_EQ(first.groups_added, 1);
  EXPECT_EQ(first.items_added, 2);
  EXPECT_THAT(first.scripts, ElementsAre("a.upd 70 sha256:aa"));
  EXPECT_THAT(nothing_new.scripts,
              ElementsAre("b.upd 12 sha256:bb", "c\xe9.upd 0 sha256:cc"));
  EXPECT_EQ(nothing_new.groups_added + nothing_new.items_added, 0);
  EXPECT_EQ(silent.program, "");
  // -1 marks a line count that was never given, which keeps it distinct from a run that read 0
  // lines.
  EXPECT_EQ(silent.lines_read, -1);
  EXPECT_THAT(silent.scripts, IsEmpty());
  EXPECT_EQ(silent.groups_added, 1);
  EXPECT_EQ(silent.items_added, 1);
  for (const Recorded &each : sessions) {
    // UTC, as "2027-01-03T11:41:21Z".
    ASSERT_EQ(each.started.size(), 20u) << each.started;
    EXPECT_EQ(each.started.substr(10, 1) + each.started.substr(19),
              "TZ") << each.started;
    // Fixed-width UTC stamps with the largest unit first sort as text in time order. Equal stamps
    // are allowed, as a session may start and end within one second.
    EXPECT_LE(each.started, each.ended);
    EXPECT_FALSE(each.host.empty());
    EXPECT_FALSE(each.user.empty());
  }

  ASSERT_THAT(reader.sessions(1), SizeIs(1));
  EXPECT_EQ(reader.sessions(1)[0].serial, silent.serial);
  // A group is shown for the items a session added to it, as well as when
  // the session added it.
  EXPECT_THAT(reader.added_by(first.serial),
              ElementsAre("FRUIT", "FRUIT 1", "FRUIT 2"));
  EXPECT_THAT(reader.added_by(nothing_new.serial), IsEmpty());
  EXPECT_THAT(reader.added_by(silent.serial),
              ElementsAre("FRUIT", "FRUIT 42", "VEG"));
  EXPECT_THAT(reader.added_by(0), IsEmpty());
  // An unknown serial is an empty result, not an error: added_by also expects the visit to return
  // 0.
  EXPECT_THAT(reader.added_by(silent.serial + 1), IsEmpty());

  if (on_server()) return;  // the file's views
  // The third column is 1 where the newest session to add an item added this one: 0 for items 1
  // and 2, 1 for item 42. The fourth shows that a time is present.
  EXPECT_EQ(sqlite3_shell(path_,
                          "SELECT group_code, item_number, added_session"
                          " = (SELECT max(added_session) FROM items_view),"
                          " added_at IS NOT NULL FROM items_view"
                          " ORDER BY item_number"),
            "FRUIT|1|0|1\nFRUIT|2|0|1\nFRUIT|42|1|1\n");
}

TEST_F(History, ACallerThatGivesTooLittleIsRefusedAndAReaderCannotDescribe) {
  Session session;
  record_store_script nameless{nullptr, 1, "sha256:aa"};
  record_store_run run{"host", 1, 1, &nameless};
  EXPECT_EQ(record_store_describe_run(session.handle(), nullptr),
            RECORD_STORE_BAD_ARGUMENT);
  EXPECT_EQ(record_store_describe_run(session.handle(), &run),
            RECORD_STORE_BAD_ARGUMENT);
  // With no scripts the run is acceptable, so the refusals that follow come from the handle alone.
  run.script_count = 0;
  EXPECT_EQ(record_store_describe_run(0, &run), RECORD_STORE_BAD_HANDLE);
  session.close();
  uint32_t reader = 0;
  ASSERT_EQ(record_store_open_reader(path_.c_str(), &reader), 0);
  EXPECT_EQ(record_store_describe_run(reader, &run), RECORD_STORE_READ_ONLY);
  EXPECT_EQ(record_store_visit_session(reader, -1, nullptr, nullptr, nullptr),
            RECORD_STORE_BAD_ARGUMENT);
  store().store_close(reader);
}

#ifndef _WIN32
// The user is the login name the environment gives, else the system's
// name for the effective user.
TEST_F(History, NamesTheUserFromTheEnvironmentElseTheSystem) {
  // getpwuid returns storage that a later call may overwrite. Case::recorded is a std::string, so
  // the name is copied while it is still good.
  const passwd *entry = getpwuid(geteuid());
  ASSERT_NE(entry, nullptr);
  struct Case {
    const char *logname, *user;
    std::string recorded;
  };
  // An empty variable counts as not given: LOGNAME wins when it has text, then USER, then the
  // system's name.
  const Case cases[] = {
      {"ann", "bob", "ann"}, {"", "bob", "bob"}, {"", "", entry->pw_name}};
  for (const Case &c : cases) {
    // Declared before the session and so destroyed after it, which keeps both variables in place
    // until the session has ended.
    ScopedEnv logname("LOGNAME", c.logname), user("USER", c.user);
    Session session;
    session.add_group("G");
  }
  Reader reader(path_);
  std::vector<std::string> users;
  // Sessions come newest first; inserting at the front turns them back into the order of the
  // cases.
  for (const Recorded &each : reader.sessions()) users.insert(users.begin(), each.user);
  EXPECT_THAT(users, ElementsAre(cases[0].recorded, cases[1].recorded,
                                 cases[2].recorded));
}
#endif

// A store of the first schema version: every record it holds is from
// before history, and stays so once it is upgraded.
TEST_F(History, RecordsOfAnOlderStoreBelongToNoSession) {
  SQLITE_FILE_ONLY();
  sqlite3_shell(path_, std::string(".read ") + VERSION1_STORE_SQL);
  std::vector<std::string> old_records;
  {
    Reader reader(path_);
    EXPECT_THAT(reader.sessions(), IsEmpty());
    // Kept to show, after a session has written to the store, that the same records still belong
    // to no session.
    old_records = reader.added_by(0);
    EXPECT_THAT(old_records, SizeIs(::testing::Gt(4u)));
    EXPECT_THAT(reader.added_by(1), IsEmpty());
  }
  {
    Session session;
    session.add_group("NEW");
  }
  Reader reader(path_);
  std::vector<Recorded> sessions = reader.sessions();
  ASSERT_THAT(sessions, SizeIs(1));
  EXPECT_THAT(reader.added_by(sessions[0].serial), ElementsAre("NEW"));
  EXPECT_EQ(reader.added_by(0), old_records);
  // old_records mixes group lines with item lines, and the view has items alone, so the 4 group
  // lines are taken off: 10 lines would mean 6 items.
  EXPECT_EQ(sqlite3_shell(path_,
                          "SELECT count(*) FROM items_view"
                          " WHERE added_session IS NULL AND added_at IS NULL"),
            std::to_string(old_records.size() - 4) + "\n");
}

}  // namespace
}  // namespace store_test
