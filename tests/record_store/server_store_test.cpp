// What only a store on a server does: databases that are not a store, or of
// another version, refused and left alone; a database without a store is
// no store to a reader, and left without; passwords never shown; codes and
// texts kept as exact bytes; the schema checked exactly, version 1 brought
// up; the views; the groups of items checked once a batch.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>

#include "store_test_support.h"

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::SizeIs;

namespace store_test {
namespace {

// Tests that change or inspect a server database with plain SQL beside the store's own calls, and
// are skipped when the store under test is not on a server. Most follow one pattern: make a store
// or bare tables, alter them from outside, then check the result of opening, the error text and
// the rows. Where nothing may change, store_state() is taken before and compared after. sql()
// works on the fixture's path_, while cases with a database of their own call server_sql() with
// its name.
class ServerStore : public StoreTest {
 protected:
  void SetUp() override {
    if (!on_server()) GTEST_SKIP() << "about server stores only";
  }

  // Returns rows as text, with columns joined by | and a newline after each row; a NULL prints as
  // nothing. A failed statement marks the test as failed but does not stop it.
  std::string sql(const std::string &statement) {
    bool ok = false;
    std::string rows = server_sql(path_, statement, ok);
    EXPECT_TRUE(ok) << statement;
    return rows;
  }

  // Closes the handle only after a successful open, so a test can ask for the result alone without
  // leaving a session behind.
  int32_t open_result() {
    uint32_t handle = 7;
    int32_t result = store().store_open(&handle);
    if (result == 0) store().store_close(handle);
    return result;
  }
};

// Each case must be refused to a session and to a reader alike, with the same words, and must
// leave the database as it was.
TEST_F(ServerStore, DatabasesThatAreNotAStoreOrOfAnotherVersionAreRefused) {
  struct Case {
    const char *what;
    bool on_a_store;  // made first, then changed
    const char *change;
    // A piece of the error text that must appear in the refusal.
    const char *said;
  };
  // Shared by the cases that check only that a difference is reported; the others expect the
  // differing object or property to be named.
  const char *changed = "have been changed";
  // The first case starts from a bare database with one table of a clashing name. The rest alter a
  // store that the library made itself, one property at a time, so the refusal can only come from
  // that change.
  const Case cases[] = {
      {"a table of a store's name, of another kind", false,
       "CREATE TABLE record_group(x integer)", "not a record store"},
      {"a newer version", true, "UPDATE record_store_meta SET version = 3",
       "newer version"},
      {"a version that never was", true,
       "UPDATE record_store_meta SET version = 0", "unknown schema version 0"},
      {"another program's mark", true,
       "UPDATE record_store_meta SET application = 'other'",
       "not a record store"},
      {"a column added since", true,
       "ALTER TABLE record_item ADD COLUMN extra int", changed},
      {"a check dropped", true,
       "ALTER TABLE record_group DROP CONSTRAINT record_group_code_check",
       "lacks record_group constraint record_group_code_check"},
      {"a trigger that drops every item", true,
       "CREATE FUNCTION drop_it() RETURNS trigger LANGUAGE plpgsql AS"
       " 'BEGIN RETURN NULL; END';"
       " CREATE TRIGGER drop_all BEFORE INSERT ON record_item"
       " FOR EACH ROW EXECUTE FUNCTION drop_it()",
       "has record_item CREATE TRIGGER drop_all"},
      {"an index added", true, "CREATE INDEX extra ON record_item(text)",
       "CREATE INDEX extra"},
      {"row-level security", true,
       "ALTER TABLE record_item ENABLE ROW LEVEL SECURITY", changed},
      {"a policy", true, "CREATE POLICY mine ON record_group USING (true)",
       "record_group policy mine"},
      {"a rule", true,
       "CREATE RULE nothing AS ON INSERT TO record_item DO INSTEAD NOTHING",
       "record_item rule nothing"},
      {"a default changed", true,
       "ALTER TABLE record_item ALTER COLUMN value0 SET DEFAULT 0",
       "default 0"},
      {"an unlogged table", true, "ALTER TABLE record_item SET UNLOGGED",
       "record_item is r persistence u"},
      {"an inheriting child", true,
       "CREATE TABLE child () INHERITS (record_item)",
       "record_item is inherited by child"},
      {"a storage option", true,
       "ALTER TABLE record_group SET (fillfactor = 50)", "fillfactor=50"},
      {"a view given a default, so that it takes writes", true,
       "ALTER VIEW items_view ALTER COLUMN value_1 SET DEFAULT 0",
       "items_view column value_1 bigint default 0"},
      {"a view dropped", true, "DROP VIEW items_view", "lacks items_view"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string store_name = new_store(dir, "case");
    ScopedEnv setting("RECORD_STORE", store_name);
    bool ok = false;
    if (c.on_a_store) {
      // The inner block ends the session, which makes the store and commits it, before the SQL
      // below alters it.
      Session session;
      session.add_group("G");
    }
    server_sql(store_name, c.change, ok);
    // If the change itself failed, the store would still be intact and the checks below would say
    // nothing about it.
    ASSERT_TRUE(ok);
    const std::string before = store_state(store_name);
    // Starts at a value other than 0, so the check below proves that a failed open sets the handle
    // to 0.
    uint32_t handle = 7;
    EXPECT_NE(store().store_open(&handle), 0);
    EXPECT_EQ(handle, 0u);
    EXPECT_THAT(record_store_last_error(), HasSubstr(c.said));
    // A reader is given the name directly, while store_open takes it from RECORD_STORE.
    EXPECT_NE(record_store_open_reader(store_name.c_str(), &handle), 0);
    EXPECT_THAT(record_store_last_error(), HasSubstr(c.said));
    EXPECT_EQ(store_state(store_name), before);
  }
}

// The tables of schema version 1, whose items had a foreign key, as that
// version made them and marked them.
constexpr const char *kVersion1Store =
    "CREATE TABLE record_store_meta(application text NOT NULL,"
    " version integer NOT NULL, layout text NOT NULL);"
    "CREATE TABLE record_group("
    " id bigint PRIMARY KEY CHECK (id BETWEEN 1 AND 4294967295),"
    " code bytea NOT NULL UNIQUE CHECK (length(code) = 8),"
    " text bytea NOT NULL CHECK (length(text) = 80));"
    "CREATE TABLE record_item("
    " group_id bigint NOT NULL REFERENCES record_group(id),"
    " number integer NOT NULL, text bytea NOT NULL CHECK (length(text) = 80),"
    " type integer NOT NULL CHECK (type BETWEEN 1 AND 6),"
    " value0 integer, value1 integer, value2 integer,"
    " PRIMARY KEY (group_id, number));"
    "INSERT INTO record_store_meta"
    " WITH ours AS (SELECT oid, relname, relkind FROM pg_class"
    "  WHERE relnamespace = current_schema()::regnamespace"
    "  AND relname IN ('record_store_meta', 'record_group', 'record_item')),"
    " line AS ("
    "  SELECT relname || ' kind ' || relkind::text AS line FROM ours"
    "  UNION ALL SELECT relname || ' column ' || attname || ' ' ||"
    "   format_type(atttypid, atttypmod) ||"
    "   CASE WHEN attnotnull THEN ' not null' ELSE '' END"
    "   FROM ours JOIN pg_attribute ON attrelid = ours.oid"
    "   WHERE attnum > 0 AND NOT attisdropped"
    "  UNION ALL SELECT relname || ' ' || pg_get_constraintdef(k.oid)"
    "   FROM ours JOIN pg_constraint k ON k.conrelid = ours.oid)"
    " SELECT 'record_store', 1, md5(string_agg(line, E'\\n' ORDER BY line"
    " COLLATE \"C\")) FROM line;"
    "INSERT INTO record_group VALUES (1, 'FRUIT   ', convert_to(rpad('Fruit', 80), 'UTF8'));"
    "INSERT INTO record_item VALUES (1, 1, convert_to(rpad('Apple', 80), 'UTF8'), 3, -1, NULL, NULL);";

TEST_F(ServerStore, AFirstVersionStoreIsReadAsItIsAndBroughtUpByTheFirstWriter) {
  // Makes version 1 with one group and one item, whose value0 of -1 is checked again through the
  // view further down.
  sql(kVersion1Store);
  const std::string made = store_state(path_);
  {
    uint32_t reader = 0;
    // A reader takes the version 1 tables as they are; the state compared below shows that it
    // changed nothing.
    ASSERT_EQ(record_store_open_reader(path_.c_str(), &reader), 0)
        << record_store_last_error();
    EXPECT_THAT(contents_of(reader), SizeIs(1));
    store().store_close(reader);
  }
  {
    Session session;
    session.add_group("NEW");
    // Discarding undoes the step to the new version together with the added group, so the store is
    // still version 1 afterwards.
    EXPECT_EQ(record_store_discard(session.handle()), 0);
  }
  EXPECT_EQ(store_state(path_), made);
  EXPECT_EQ(sql("SELECT version FROM record_store_meta"), "1\n");
  {
    Session session;
    // The first session that is kept commits its records and the new version together.
    session.add_item(session.add_group("NEW"), 7);
  }
  EXPECT_EQ(sql("SELECT version FROM record_store_meta"), "2\n");
  // Version 1 tied items to groups with a foreign key; the new version has none, and bringing a
  // store up must drop it.
  EXPECT_EQ(sql("SELECT count(*) FROM pg_constraint WHERE contype = 'f'"), "0\n");
  // The old item has type 3, which the view shows as unsigned: -1 becomes 4294967295. The new item
  // has no value, so its last column is empty.
  EXPECT_EQ(sql("SELECT group_code, item_number, value_1 FROM items_view"
                " ORDER BY item_number"),
            "FRUIT|1|4294967295\nNEW|7|\n");
  // And it is a store of this version from now on, checked as one.
  sql("CREATE INDEX extra ON record_item(text)");
  uint32_t handle = 0;
  EXPECT_NE(store().store_open(&handle), 0);
  EXPECT_THAT(record_store_last_error(), HasSubstr("CREATE INDEX extra"));
}

TEST_F(ServerStore, AFirstVersionStoreChangedSinceIsRefused) {
  sql(kVersion1Store);
  // The column comes after the layout's md5 was recorded in record_store_meta, so that mark no
  // longer describes the tables.
  sql("ALTER TABLE record_item ADD COLUMN extra int");
  const std::string made = store_state(path_);
  uint32_t handle = 0;
  EXPECT_NE(store().store_open(&handle), 0);
  EXPECT_THAT(record_store_last_error(), HasSubstr("have been changed"));
  // The refusal has to come before any step to the new version, or a changed store would be left
  // half converted.
  EXPECT_EQ(store_state(path_), made);
}

TEST_F(ServerStore, ItemsOfAGroupRemovedUnderTheSessionAreNotStored) {
  { Session session; session.add_group("G"); }
  Session session;
  // G was committed by the session before, so this finds the stored group and returns its id, and
  // the DELETE from another connection can reach it.
  uint32_t group = session.add_group("G");
  sql("DELETE FROM record_group");  // by something that is not a session
  session.add_item(group, 1);
  // add_item does not report the lost group; the failure appears when the session closes. With no
  // foreign key the database would accept such an item, so this check is what keeps it out.
  EXPECT_EQ(session.close(), RECORD_STORE_FAILED);
  EXPECT_THAT(record_store_last_error(), HasSubstr("lacks a group"));
  EXPECT_EQ(sql("SELECT count(*) FROM record_item"), "0\n");
}

TEST_F(ServerStore, ViewsShowTrimmedTextsAndValuesAndTakeNoWrites) {
  {
    Session session;
    uint32_t fruit = session.add_group("FRUIT", "Fruit");
    session.add_item(fruit, 1, "Apple", 1);
    // The same bits read differently by type: -1 in type 3 is shown as 4294967295, while -42 in
    // type 5 stays negative.
    session.add_item(fruit, 2, "Plum", 3, {-1, 0, 0});
    session.add_item(fruit, 4, "Cherry", 5, {-42, 0, 0});
    session.add_item(fruit, 5, "Grape", 6, {INT32_MIN, -1, INT32_MAX});
    session.add_group("CAF\xc3\x89", "Caf\xc3\xa9");
    // The byte 0xFF is never valid in UTF-8. The group is still stored, and the views show its
    // code and text as empty instead of failing for all rows.
    session.add_group("\xff", "Not UTF-8 \xff");
  }
  EXPECT_EQ(sql("SELECT group_id, group_code, group_text FROM groups_view"
                " ORDER BY group_id"),
            "1|FRUIT|Fruit\n2|CAF\xc3\x89|Caf\xc3\xa9\n3||\n");
  // coalesce writes the word NULL for slots a type does not use, since a bare NULL would print
  // like an empty text.
  EXPECT_EQ(sql("SELECT item_number, item_text, value_type,"
                " coalesce(value_1::text, 'NULL'), coalesce(value_2::text, 'NULL'),"
                " coalesce(value_3::text, 'NULL') FROM items_view"
                " ORDER BY item_number"),
            "1|Apple|1|NULL|NULL|NULL\n"
            "2|Plum|3|4294967295|NULL|NULL\n"
            "4|Cherry|5|-42|NULL|NULL\n"
            "5|Grape|6|-2147483648|-1|2147483647\n");
  const std::string before = store_state(path_);
  for (const char *change :
       {"INSERT INTO groups_view(group_id) VALUES (9)",
        "UPDATE items_view SET item_number = 3", "DELETE FROM groups_view"}) {
    // Starts as true, so only a refused statement can make the check below pass.
    bool ok = true;
    server_sql(path_, change, ok);
    EXPECT_FALSE(ok) << change;
  }
  EXPECT_EQ(store_state(path_), before);
}

TEST_F(ServerStore, AReaderOfADatabaseWithoutAStoreFindsNoneAndMakesNone) {
  uint32_t reader = 7;
  // A missing store has a result of its own, so a caller can tell it from other failures to open.
  EXPECT_EQ(record_store_open_reader(path_.c_str(), &reader),
            RECORD_STORE_ABSENT);
  EXPECT_EQ(reader, 0u);
  EXPECT_THAT(record_store_last_error(), HasSubstr("there is no store here"));
  // Looks for the tables themselves, as a reader that quietly made an empty store would have left
  // some here.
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
    // The stars show that the name is reported with the password masked, not simply left out of
    // the message.
    EXPECT_THAT(record_store_last_error(), HasSubstr("***"));
  }
}

TEST_F(ServerStore, CodesAndTextsAreExactBytes) {
  {
    Session session;
    // The length 3 is given because a plain C string would end at the zero byte and leave only A.
    session.add_item(session.add_group(std::string("A\0\xff", 3), "T"), 1);
  }
  // 41 00 ff are the three bytes given, and five spaces (20) fill the code up to 8. The one-letter
  // text is padded to 80 in the same way.
  EXPECT_EQ(sql("SELECT encode(code, 'hex'), length(text) FROM record_group"),
            "4100ff2020202020|80\n");
  EXPECT_EQ(sql("SELECT length(text), value0 IS NULL FROM record_item"),
            "80|t\n");
}

TEST_F(ServerStore, SessionsOfOneStoreShareOneLockAndOthersDoNot) {
  // Declared first and so closed last: it holds its store's lock through both child processes.
  Session first;
  // With a wait of 0 the child gives up at once instead of waiting for a lock that this process
  // keeps until the end.
  ScopedEnv no_wait("RECORD_STORE_WAIT", "0");
  EXPECT_EQ(in_child([] {
              uint32_t handle;
              // An open that succeeds gives 1, so the expected 0 means the child was refused.
              return store().store_open(&handle) == 0 ? 1 : 0;
            }),
            0);
  TempDir dir;
  // The child inherits this setting and opens the other store. It must succeed although the first
  // session is still open, as the lock belongs to one store and not to the whole server.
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
