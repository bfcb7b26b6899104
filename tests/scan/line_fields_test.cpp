// A line's fields found in one pass, as far as they are asked for: each is
// where the scanner's readers, walking the line field by field as the
// commands read it, find it, and a copy from it stores what they store.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "field_scanner.h"
#include "line_fields.h"

namespace {

constexpr std::size_t kCapacities[] = {0, 1, 8, 10, 80, 200};

// Checks field against the reader of its kind at cursor: the same next
// cursor, and the same bytes stored at every capacity.
void expect_read_alike(const char *cursor, const scan_field &field,
                       bool quoted) {
  for (std::size_t n : kCapacities) {
    SCOPED_TRACE(n);
    std::vector<char> read(n + 1, 'Z'), copied(n + 1, 'Z');
    if (quoted) {
      EXPECT_EQ(read_quoted_padded(cursor, read.data(), n), field.next);
      copy_quoted_padded(&field, copied.data(), n);
    } else {
      std::size_t taken;
      EXPECT_EQ(read_token_counted(cursor, read.data(), n, &taken), field.next);
      EXPECT_EQ(copy_plain(&field, copied.data(), n), taken);
    }
    EXPECT_EQ(read, copied);
  }
}

TEST(ScanLine, FindsEachFieldWhereTheReadersDo) {
  const char *lines[] = {
      "ADD_ITEM 5,\"Five\",6,1,-2,3\r\n",
      "ADD_ITEM 5 , \"a,b\"x y,6,1,2,3,4,5\n",
      "add_item 1\r2,\"unclosed",
      "ADD_ITEM 1,\"x\",1",
      "ADD_ITEM",
      "ADD_ITEM 1,,,,,,,,",
      "ADD_GROUP \"  CODE\",\"Text\"\r\n",
      "ADD_GROUP CODE,Text",
      "ADD_GROUP \"A\"\"B\",\"" ,
      "ADD_GROUP \"A\"",
      "REM ADD_ITEM 1,\"x\",1",
      "",
  };
  for (const char *line : lines) {
    SCOPED_TRACE(line);
    line_fields found;
    scan_line(line, &found);
    // Plain fields but the item's text; both of a group's are quoted.
    auto quoted = [&](int i) {
      return found.keyword == SCRIPT_KEYWORD_ADD_GROUP ||
             (found.keyword == SCRIPT_KEYWORD_ADD_ITEM && i == 1);
    };
    int wanted = found.keyword == SCRIPT_KEYWORD_ADD_GROUP  ? 2
                 : found.keyword == SCRIPT_KEYWORD_ADD_ITEM ? SCAN_LINE_FIELDS
                                                            : 0;
    const char *cursor = found.word.next;
    int count = 0;
    while (count < wanted && cursor != nullptr) {
      const scan_field *field = line_field(&found, count);
      ASSERT_NE(field, nullptr) << count;
      expect_read_alike(cursor, *field, quoted(count));
      cursor = field->next;
      count++;
    }
    EXPECT_EQ(line_field(&found, count), nullptr);
    EXPECT_EQ(found.count, count);
    EXPECT_EQ(found.more, cursor);
  }
}

// Fields are found as far as they are asked for, and no further.
TEST(ScanLine, FindsNoFieldBeforeItIsAskedFor) {
  line_fields found;
  scan_line("ADD_ITEM 1,\"x\",5,7", &found);
  EXPECT_EQ(found.count, 0);
  ASSERT_NE(line_field(&found, 0), nullptr);
  EXPECT_EQ(found.count, 1);
  EXPECT_EQ(std::string(found.more), "\"x\",5,7");
  ASSERT_NE(line_field(&found, 3), nullptr);
  EXPECT_EQ(found.count, 4);
  EXPECT_EQ(line_field(&found, 4), nullptr);  // the line ended
  EXPECT_EQ(line_field(&found, SCAN_LINE_FIELDS), nullptr);
}

TEST(ScanLine, TellsHowAFieldWasWritten) {
  line_fields found;
  scan_line("ADD_GROUP \"A\" x,\"open", &found);
  ASSERT_NE(line_field(&found, 1), nullptr);
  ASSERT_EQ(found.count, 2);
  const scan_field &code = found.fields[0];
  EXPECT_TRUE(code.quoted && code.closed);
  EXPECT_EQ(std::string(code.begin, code.end), "A");
  EXPECT_EQ(std::string(code.tail, code.tail_end), "x");
  const scan_field &text = found.fields[1];
  EXPECT_TRUE(text.quoted && !text.closed);
  EXPECT_EQ(std::string(text.begin, text.end), "open");
  EXPECT_EQ(text.next, nullptr);

  scan_line("ADD_GROUP plain", &found);
  EXPECT_EQ(line_field(&found, 1), nullptr);
  ASSERT_EQ(found.count, 1);
  EXPECT_FALSE(found.fields[0].quoted);
  EXPECT_EQ(found.fields[0].begin, found.fields[0].end);
  EXPECT_EQ(std::string(found.fields[0].tail, found.fields[0].tail_end),
            "plain");

  scan_line(nullptr, &found);
  EXPECT_EQ(found.more, SCAN_NO_FIELD);
  EXPECT_EQ(line_field(&found, 0), nullptr);
  EXPECT_EQ(found.count, 0);
  EXPECT_EQ(found.keyword, SCRIPT_KEYWORD_OTHER);
}

}  // namespace
