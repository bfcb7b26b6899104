// Records held in the scratch file come back whole and in order, whether
// read one after another or at their places, across the write buffer and
// the read window, and after the spool is emptied.
#include "record_spool.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Sizes that fall inside, on and across the 64 KiB buffer and window.
const std::size_t kSizes[] = {0, 1, 7, 8, 100, 65535, 65536, 65537, 200000, 3};

std::vector<std::string> some_records(char seed) {
  std::vector<std::string> records;
  for (std::size_t size : kSizes) {
    std::string record(size, '\0');
    for (std::size_t i = 0; i < size; i++)
      record[i] = static_cast<char>(seed + static_cast<char>(i * 31 + size));
    records.push_back(record);
  }
  return records;
}

TEST(RecordSpool, GivesBackEveryRecordInOrderAndAtItsPlace) {
  RecordSpool spool("test records");
  EXPECT_TRUE(spool.empty());
  for (char seed : {'a', 'z'}) {
    std::vector<std::string> records = some_records(seed);
    std::vector<uint64_t> places;
    for (const std::string &record : records)
      places.push_back(spool.append(record));
    EXPECT_FALSE(spool.empty());

    std::string got;
    RecordSpool::Reader reader = spool.reader();
    for (const std::string &record : records) {
      ASSERT_TRUE(reader.next(got));
      EXPECT_EQ(got, record);
    }
    EXPECT_FALSE(reader.next(got));
    // Backwards, so that no read finds the window of the one before.
    for (std::size_t i = records.size(); i-- > 0;) {
      spool.read_at(places[i], got);
      EXPECT_EQ(got, records[i]) << "record " << i;
    }
    // Added after reading: the window must not hide them.
    uint64_t late = spool.append("late");
    spool.read_at(late, got);
    EXPECT_EQ(got, "late");
    spool.clear();
    EXPECT_TRUE(spool.empty());
    EXPECT_FALSE(spool.reader().next(got));
  }
}

TEST(RecordSpool, SaysWhenItsFileCannotBeMade) {
  const char *old = std::getenv("TMPDIR");
  std::string kept = old != nullptr ? old : "";
  setenv("TMPDIR", "/nonexistent/update-apply-test", 1);
  RecordSpool spool("test records");
  try {
    spool.append(std::string(70000, 'x'));
    ADD_FAILURE() << "a spool without a folder took 70000 bytes";
  } catch (const std::runtime_error &e) {
    EXPECT_NE(std::string(e.what()).find("cannot make the file that holds "
                                         "test records in /nonexistent"),
              std::string::npos)
        << e.what();
  }
  if (old != nullptr)
    setenv("TMPDIR", kept.c_str(), 1);
  else
    unsetenv("TMPDIR");
}

}  // namespace
