// update-apply's dump against the real store while other sessions commit:
// the commit is made by a visitor of the dump's own walk (or just before a
// walk), from a connection of its own, so where it falls is certain.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "apply/rehearsal_store.h"
#include "dump/dump_command.h"
#include "dump/dump_writer.h"
#include "store/store_walk.h"
#include "store_test_support.h"

using namespace store_test;
using ::testing::HasSubstr;

namespace {

// Where the racing session commits, in a walk that the dump asks for.
enum class Commit {
  never,
  at_first_record,  // after the walk's first read, before its second
  at_last_record,   // after the walk's last read
  before_walk,      // between two walks (the passes of a two-pass format)
};

struct Race {
  Commit where = Commit::never;
  int walk = 0;           // the walk (of all tries) that it commits in
  bool every_walk = false;
  int walks = 0, commits = 0;
  bool seen_first = false;
  record_store_group_visitor inner_group = nullptr;
  record_store_item_visitor inner_item = nullptr;
};
Race race;

int sessions_made = 0;  // over all the tests, so that each adds a group

void commit_another_session() {
  race.commits++;
  Session session;
  uint32_t group = session.add_group("R" + std::to_string(sessions_made++));
  session.add_item(group, 1);
  EXPECT_EQ(session.close(), 0);
}

bool commits_now(Commit where) {
  return race.where == where && (race.every_walk || race.walks == race.walk);
}

constexpr int32_t kLastNumber = 600;

int racing_group(void *context, const record_store_group *group) {
  if (!race.seen_first && commits_now(Commit::at_first_record))
    commit_another_session();
  race.seen_first = true;
  return race.inner_group(context, group);
}

int racing_item(void *context, const record_store_item *item) {
  if (item->number == kLastNumber && commits_now(Commit::at_last_record))
    commit_another_session();
  return race.inner_item(context, item);
}

int32_t racing_visit(uint32_t handle, record_store_group_visitor on_group,
                     record_store_item_visitor on_item, void *context) {
  if (commits_now(Commit::before_walk)) commit_another_session();
  race.seen_first = false;
  race.inner_group = on_group;
  race.inner_item = on_item;
  int32_t result =
      record_store_visit(handle, racing_group, racing_item, context);
  race.walks++;
  return result;
}

StoreHostFunctions store_functions(bool racing) {
  StoreHostFunctions functions;
  functions.last_error = record_store_last_error;
  functions.count = record_store_count;
  functions.open_reader = record_store_open_reader;
  functions.visit = racing ? racing_visit : record_store_visit;
  functions.settings = record_store_settings;
  return functions;
}

const DumpFormat kFormats[] = {DumpFormat::table, DumpFormat::csv,
                               DumpFormat::json, DumpFormat::script};

class OneStateDump : public StoreTest {
 protected:
  // A group of 600 items fills more than two of the store's reads.
  void SetUp() override {
    Session session;
    uint32_t group = session.add_group("BIG");
    for (int32_t n = 1; n <= kLastNumber; n++) session.add_item(group, n);
    ASSERT_EQ(session.close(), 0);
    race = Race();
  }

  std::string dump(DumpFormat format, bool racing = false) {
    uint32_t reader;
    EXPECT_EQ(record_store_open_reader(path_.c_str(), &reader), 0);
    std::ostringstream out;
    dump_store(store_functions(racing), reader, format, CsvBytes::escape, out);
    store().store_close(reader);
    return out.str();
  }
};

TEST_F(OneStateDump, ARacingCommitShowsEitherTheOldStateOrTheNewWholly) {
  struct Case {
    const char *what;
    Commit where;
    bool in_last_pass;  // else in the first
    bool shows_new;
  };
  const Case cases[] = {
      {"a commit between the first two reads", Commit::at_first_record,
       false, true},
      {"a commit between the last pass's first two reads",
       Commit::at_first_record, true, true},
      // A two-pass format counts the store after its last pass, and starts
      // again when the counts differ.
      {"a commit after the last read", Commit::at_last_record, true, false},
      {"a commit between two passes", Commit::before_walk, true, true},
  };
  for (DumpFormat format : kFormats) {
    for (const Case &c : cases) {
      SCOPED_TRACE(c.what);
      SCOPED_TRACE(static_cast<int>(format));
      race = Race();
      std::string before = dump(format);
      race.where = c.where;
      std::ostringstream unused;
      int passes = make_dump_writer(format, CsvBytes::escape, unused)->passes();
      race.walk = c.in_last_pass ? passes - 1 : 0;
      bool shows_new =
          c.shows_new || (c.where == Commit::at_last_record && passes > 1);
      std::string racing = dump(format, true);
      race.where = Commit::never;
      std::string after = dump(format);
      // A walk that is not asked for commits nothing (one pass only).
      // (Compared as truths: the dumps are too long to print.)
      if (race.commits == 0) {
        EXPECT_TRUE(racing == before);
        continue;
      }
      EXPECT_TRUE(before != after);
      EXPECT_TRUE(racing == (shows_new ? after : before))
          << (racing == before  ? "the old state"
              : racing == after ? "the new state"
                                : "neither state");
    }
  }
}

TEST_F(OneStateDump, AStoreThatChangesDuringEveryTryIsNotDumped) {
  ScopedEnv no_wait("RECORD_STORE_WAIT", "0");
  for (DumpFormat format : kFormats) {
    SCOPED_TRACE(static_cast<int>(format));
    race = Race();
    race.where = Commit::at_first_record;
    race.every_walk = true;
    uint32_t reader;
    ASSERT_EQ(record_store_open_reader(path_.c_str(), &reader), 0);
    std::ostringstream out;
    try {
      dump_store(store_functions(true), reader, format, CsvBytes::escape, out);
      ADD_FAILURE() << "the dump succeeded";
    } catch (const StoreOvertaken &e) {
      EXPECT_THAT(e.what(), HasSubstr("the store kept changing while it was "
                                      "read"));
      EXPECT_THAT(e.what(), HasSubstr("nothing was written"));
    }
    EXPECT_EQ(out.str(), "");
    EXPECT_GE(race.commits, 5);
    store().store_close(reader);
  }
}

// The dry run copies the store into a new one; a commit made when the
// first record reaches the copy overtakes that copy, and the copy is made
// again from the new state.
struct CopyRace {
  std::string store;
  bool committed = false;
};

void commit_at_first_save(void *context, uint32_t, uint32_t ordinal,
                          int32_t) {
  auto *copy_race = static_cast<CopyRace *>(context);
  if (ordinal != RECORD_STORE_ITEM_SAVE || copy_race->committed) return;
  copy_race->committed = true;
  ScopedEnv original("RECORD_STORE", copy_race->store);
  commit_another_session();
}

TEST_F(OneStateDump, ADryRunCopyThatACommitOvertakesIsMadeAgain) {
  PluginLibrary plugin(UPDATE_PLUGIN_PATH);
  CopyRace copy_race{path_};
  record_store_set_tracer(commit_at_first_save, &copy_race);
  RehearsalStore copy(plugin, path_);
  record_store_set_tracer(nullptr, nullptr);
  ASSERT_TRUE(copy_race.committed);
  Contents now = read_store(path_);
  EXPECT_EQ(now.size(), 2u);
  EXPECT_TRUE(read_store(copy.path()) == now);
}

}  // namespace
