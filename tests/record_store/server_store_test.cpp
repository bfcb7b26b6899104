// What only a store on a server does: databases that are not a store, or of
// another version, refused and left alone; a database without a store read
// as an empty one, and left without; passwords never shown; codes and texts
// kept as exact bytes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "store_test_support.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace store_test {
namespace {

class ServerStore : public StoreTest {
 protected:
  void SetUp() override {
    if (!on_server()) GTEST_SKIP() << "about server stores only";
  }

  std::string sql(const std::string &statement) {
    bool ok = false;
    std::string rows = server_sql(path_, statement, ok);
    EXPECT_TRUE(ok) << statement;
    return rows;
  }

  int32_t open_result() {
    uint32_t handle = 7;
    int32_t result = store().store_open(&handle);
    if (result == 0) store().store_close(handle);
    return result;
  }
};

TEST_F(ServerStore, DatabasesThatAreNotAStoreOrOfAnotherVersionAreRefused) {
  struct Case {
    const char *what;
    const char *change;
    const char *said;
  };
  const Case cases[] = {
      {"a table of a store's name, of another kind",
       "CREATE TABLE record_group(x integer)", "not a record store"},
      {"a newer version", "UPDATE record_store_meta SET version = version + 1",
       "newer version"},
      {"a version that never was", "UPDATE record_store_meta SET version = 0",
       "unknown schema version 0"},
      {"another program's mark",
       "UPDATE record_store_meta SET application = 'other'",
       "not a record store"},
      {"a column added since", "ALTER TABLE record_item ADD COLUMN extra int",
       "have been changed"},
      {"a check dropped",
       "ALTER TABLE record_group DROP CONSTRAINT record_group_code_check",
       "have been changed"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string store_name = new_store(dir, "case");
    ScopedEnv setting("RECORD_STORE", store_name);
    bool ok = false;
    if (std::string(c.change).rfind("CREATE", 0) != 0) {
      Session session;
      session.add_group("G");
    }
    server_sql(store_name, c.change, ok);
    ASSERT_TRUE(ok);
    const std::string before = store_state(store_name);
    uint32_t handle = 7;
    EXPECT_NE(store().store_open(&handle), 0);
    EXPECT_EQ(handle, 0u);
    EXPECT_THAT(record_store_last_error(), HasSubstr(c.said));
    EXPECT_NE(record_store_open_reader(store_name.c_str(), &handle), 0);
    EXPECT_THAT(record_store_last_error(), HasSubstr(c.said));
    EXPECT_EQ(store_state(store_name), before);
  }
}

TEST_F(ServerStore, AReaderOfADatabaseWithoutAStoreReadsNothingAndMakesNothing) {
  uint32_t reader = 0;
  ASSERT_EQ(record_store_open_reader(path_.c_str(), &reader), 0)
      << record_store_last_error();
  int64_t groups = 7, items = 7;
  EXPECT_EQ(record_store_count(reader, &groups, &items), 0);
  EXPECT_EQ(groups, 0);
  EXPECT_EQ(items, 0);
  EXPECT_TRUE(contents_of(reader).empty());
  EXPECT_EQ(store().store_close(reader), 0);
  EXPECT_EQ(sql("SELECT count(*) FROM pg_tables WHERE tablename LIKE 'record%'"),
            "0\n");
}

TEST_F(ServerStore, APasswordInTheNameIsNeverShown) {
  // The part after "postgresql://" with a password in it, in both places
  // a URI may carry one.
  const std::string rest = path_.substr(path_.find("@"));
  const std::string names[] = {
      "postgresql://postgres:hush-hush" + rest + "_missing",
      "postgres://postgres" + rest + "_missing?password=hush-hush",
  };
  for (const std::string &name : names) {
    ScopedEnv setting("RECORD_STORE", name);
    EXPECT_NE(open_result(), 0) << name;
    EXPECT_THAT(record_store_last_error(), Not(HasSubstr("hush-hush")));
    EXPECT_THAT(record_store_last_error(), HasSubstr("***"));
  }
}

TEST_F(ServerStore, CodesAndTextsAreExactBytes) {
  {
    Session session;
    session.add_item(session.add_group(std::string("A\0\xff", 3), "T"), 1);
  }
  EXPECT_EQ(sql("SELECT encode(code, 'hex'), length(text) FROM record_group"),
            "4100ff2020202020|80\n");
  EXPECT_EQ(sql("SELECT length(text), value0 IS NULL FROM record_item"),
            "80|t\n");
}

TEST_F(ServerStore, SessionsOfOneStoreShareOneLockAndOthersDoNot) {
  Session first;
  ScopedEnv no_wait("RECORD_STORE_WAIT", "0");
  EXPECT_EQ(in_child([] {
              uint32_t handle;
              return store().store_open(&handle) == 0 ? 1 : 0;
            }),
            0);
  TempDir dir;
  ScopedEnv other("RECORD_STORE", new_store(dir, "other"));
  EXPECT_EQ(in_child([] {
              uint32_t handle;
              return store().store_open(&handle) == 0 &&
                             store().store_close(handle) == 0
                         ? 0
                         : 1;
            }),
            0);
}

}  // namespace
}  // namespace store_test
