// What the store tells a host of its settings: the store they name, shown
// as messages show it, and the wait, so that no host repeats the defaults.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "record_store_host.h"
#include "store_test_support.h"

namespace store_test {
namespace {

using ::testing::HasSubstr;

// One answer of record_store_settings(), with its output parameters gathered so that a test can
// compare them one by one.
struct Told {
  int32_t result;
  std::string shown;
  uint32_t length;
  int32_t is_file;
  int32_t wait_ms;
};

// The buffer starts full of '?', so characters the call leaves unwritten show up in the comparison
// instead of passing for an empty name.
Told settings(const char *path, uint32_t capacity = 256) {
  Told told{};
  std::string shown(capacity, '?');
  told.result = record_store_settings(path, shown.data(), capacity,
                                      &told.length, &told.is_file,
                                      &told.wait_ms);
  // Reading up to the first null drops the rest of the fill; with no capacity there is nothing to
  // read.
  told.shown = capacity > 0 ? shown.c_str() : "";
  return told;
}

TEST(StoreSettings, NameTheStoreAndTheWaitAsTheStoreReadsThem) {
  struct Case {
    const char *store;  // RECORD_STORE; null: empty
    const char *wait;   // RECORD_STORE_WAIT; null: empty
    const char *shown;
    int32_t is_file;
    int32_t wait_ms;
  };
  const Case cases[] = {
      {nullptr, nullptr, "records.db", 1, RECORD_STORE_DEFAULT_WAIT_MS},
      {"", "", "records.db", 1, RECORD_STORE_DEFAULT_WAIT_MS},
      {"dir/s.db", "800", "dir/s.db", 1, 800},
      {"postgresql://u:secret@h/db", "0", "postgresql://u:***@h/db", 0, 0},
      {"postgres://h/db?password=secret", nullptr,
       "postgres://h/db?password=***", 0, RECORD_STORE_DEFAULT_WAIT_MS},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.store ? c.store : "(unset)");
    ScopedEnv store("RECORD_STORE", c.store ? c.store : "");
    ScopedEnv wait("RECORD_STORE_WAIT", c.wait ? c.wait : "");
    Told told = settings(nullptr);
    EXPECT_EQ(told.result, RECORD_STORE_OK);
    EXPECT_EQ(told.shown, c.shown);
    EXPECT_EQ(told.length, std::string(c.shown).size());
    EXPECT_EQ(told.is_file, c.is_file);
    EXPECT_EQ(told.wait_ms, c.wait_ms);
  }
}

TEST(StoreSettings, APathNamesTheStoreInsteadOfTheSetting) {
  // Both names are given here, so the result shows which one wins.
  ScopedEnv store("RECORD_STORE", "other.db");
  EXPECT_EQ(settings("mine.db").shown, "mine.db");
}

TEST(StoreSettings, ANameTooLongIsCutAndItsLengthGiven) {
  ScopedEnv store("RECORD_STORE", "0123456789.db");
  // Five bytes hold four characters and the terminating null, hence "0123"; the length still
  // counts all 13 characters of the name.
  Told told = settings(nullptr, 5);
  EXPECT_EQ(told.shown, "0123");
  EXPECT_EQ(told.length, 13u);
  // A capacity of 0 asks for the length alone, which lets a host size its buffer first.
  EXPECT_EQ(settings(nullptr, 0).length, 13u);
}

TEST(StoreSettings, AWaitThatIsNotANumberIsSaidAndTheRestGiven) {
  ScopedEnv store("RECORD_STORE", "s.db");
  // The value begins with digits on purpose: reading 30 and ignoring the "s" would fail this test.
  ScopedEnv wait("RECORD_STORE_WAIT", "30s");
  Told told = settings(nullptr);
  EXPECT_EQ(told.result, RECORD_STORE_BAD_ARGUMENT);
  EXPECT_THAT(record_store_last_error(), HasSubstr("RECORD_STORE_WAIT"));
  // The outputs are filled in despite the error result, with the default standing in for the wait.
  EXPECT_EQ(told.shown, "s.db");
  EXPECT_EQ(told.wait_ms, RECORD_STORE_DEFAULT_WAIT_MS);
}

}  // namespace
}  // namespace store_test
