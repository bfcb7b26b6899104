// What the store file offers people with the sqlite3 shell (the views), and
// how a store of the first schema version, which had none, is taken.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <climits>

#include "store_test_support.h"

using ::testing::HasSubstr;
using ::testing::SizeIs;

namespace store_test {
namespace {

// Everything in the file's schema, one object a line.
// Every store has an identity of its own, chosen at random and kept in the
// definition of record_session; the rest is the same for every store.
std::string schema_of(const std::string &path) {
  return sqlite3_shell(path,
                       "SELECT type, name, tbl_name,"
                       " CASE WHEN instr(sql, 'store-identity-') > 0"
                       " THEN substr(sql, 1, instr(sql, 'store-identity-') + 14)"
                       " || '<identity>'"
                       " || substr(sql, instr(sql, 'store-identity-') + 47)"
                       " ELSE sql END"
                       " FROM sqlite_schema ORDER BY name");
}

class Views : public StoreTest {
 protected:
  void SetUp() override { SQLITE_FILE_ONLY(); }
};

TEST_F(Views, ShowCodesAndTextsTrimmedAndValuesInOneConventionPerType) {
  {
    Session session;
    uint32_t fruit = session.add_group("FRUIT", "Fruit");
    session.add_item(fruit, 1, "Apple", 1);
    session.add_item(fruit, 2, "Plum", 3, {-1, 0, 0});
    session.add_item(fruit, 3, "Quince", 4, {INT32_MIN, 0, 0});
    session.add_item(fruit, 4, "Cherry", 5, {-42, 0, 0});
    session.add_item(fruit, 5, "Grape", 6, {INT32_MIN, -1, INT32_MAX});
    session.add_item(fruit, -7, "Cr\xe8me", 5, {7, 0, 0});
    session.add_group("EMPTY", "No items");
    session.add_group("CAF\xc9", "Caf\xe9");
  }
  EXPECT_EQ(sqlite3_shell(path_,
                          "SELECT group_id, group_code, group_text, hex(group_code)"
                          " FROM groups_view ORDER BY group_id"),
            "1|FRUIT|Fruit|4652554954\n"
            "2|EMPTY|No items|454D505459\n"
            "3|CAF\xc9|Caf\xe9|434146C9\n");
  EXPECT_EQ(sqlite3_shell(path_,
                          "SELECT item_number, item_text, value_type,"
                          " quote(value_1), quote(value_2), quote(value_3)"
                          " FROM items_view WHERE group_code = 'FRUIT'"
                          " ORDER BY item_number"),
            "-7|Cr\xe8me|5|7|NULL|NULL\n"
            "1|Apple|1|NULL|NULL|NULL\n"
            "2|Plum|3|4294967295|NULL|NULL\n"
            "3|Quince|4|2147483648|NULL|NULL\n"
            "4|Cherry|5|-42|NULL|NULL\n"
            "5|Grape|6|-2147483648|-1|2147483647\n");
  // Every item once, with its own group's code and text.
  EXPECT_EQ(sqlite3_shell(path_,
                          "SELECT count(*), count(DISTINCT group_id), min(group_text),"
                          " typeof(group_code), typeof(item_text) FROM items_view"),
            "6|1|Fruit|text|text\n");
}

TEST_F(Views, AreReadOnly) {
  { Session session; session.add_group("G"); }
  const std::string before = file_bytes(path_);
  for (const char *change :
       {"INSERT INTO groups_view(group_code) VALUES ('X')",
        "UPDATE items_view SET item_text = 'x'", "DELETE FROM groups_view"}) {
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, change, nullptr, nullptr, nullptr), SQLITE_ERROR)
        << change;
    EXPECT_THAT(sqlite3_errmsg(db), HasSubstr("cannot modify")) << change;
    sqlite3_close(db);
  }
  EXPECT_EQ(file_bytes(path_), before);
}

// A store of the first schema version, remade from the sqlite3 shell's dump
// of one that that version wrote.
class FirstVersionStore : public StoreTest {
 protected:
  void SetUp() override {
    SQLITE_FILE_ONLY();
    sqlite3_shell(path_, std::string(".read ") + VERSION1_STORE_SQL);
    ASSERT_EQ(sqlite3_shell(path_, "PRAGMA user_version"), "1\n");
    contents_ = read_store(path_);
    ASSERT_THAT(contents_, SizeIs(4));
    bytes_ = file_bytes(path_);
  }

  std::string views() {
    return sqlite3_shell(path_,
                         "SELECT name FROM sqlite_schema WHERE type = 'view'"
                         " ORDER BY name");
  }

  Contents contents_;
  std::string bytes_;
};

TEST_F(FirstVersionStore, IsReadAsItIsAndLeftUnchanged) {
  EXPECT_EQ(read_store(path_), contents_);
  EXPECT_EQ(contents_[3].code, "CAF\xc9    ");
  EXPECT_THAT(contents_[0].items, SizeIs(7));
  EXPECT_EQ(views(), "");
  EXPECT_EQ(file_bytes(path_), bytes_);
}

TEST_F(FirstVersionStore, IsLeftUnchangedByASessionThatIsNotKept) {
  {
    Session session;
    session.add_group("NEW");
    EXPECT_EQ(record_store_discard(session.handle()), 0);
  }
  EXPECT_EQ(file_bytes(path_), bytes_);
  EXPECT_EQ(read_store(path_), contents_);
}

TEST_F(FirstVersionStore, GetsTheViewsFromTheFirstSessionThatIsKept) {
  {
    Session session;
    session.add_group("NEW");
    EXPECT_EQ(session.close(), 0);
  }
  Contents after = read_store(path_);
  ASSERT_THAT(after, SizeIs(5));
  after.pop_back();
  EXPECT_EQ(after, contents_);
  EXPECT_EQ(views(), "groups_view\nitems_view\n");
  EXPECT_EQ(sqlite3_shell(path_,
                          "SELECT item_number, item_text, value_1 FROM items_view"
                          " WHERE group_code = 'TOOLS' ORDER BY item_number"),
            "10|Hammer|1200\n11|Saw|1\n12|Chisel|4294967295\n");
  EXPECT_EQ(sqlite3_shell(path_, "PRAGMA integrity_check"), "ok\n");

  // The same schema, object for object, as a store made new.
  const std::string fresh = dir_.file("fresh.db");
  {
    ScopedEnv setting("RECORD_STORE", fresh);
    Session session;
  }
  EXPECT_EQ(schema_of(path_), schema_of(fresh));
  EXPECT_EQ(sqlite3_shell(path_, "PRAGMA user_version; PRAGMA application_id"),
            sqlite3_shell(fresh, "PRAGMA user_version; PRAGMA application_id"));
  // And it stays so: the next session has nothing to add to it.
  { Session session; }
  EXPECT_EQ(schema_of(path_), schema_of(fresh));
}

}  // namespace
}  // namespace store_test
