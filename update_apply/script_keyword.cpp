#include "script_keyword.h"

#include <cstddef>

#include "field_scanner.h"

namespace {

// The plug-in reads keywords into this many characters; one that fills
// them is left unterminated and matches nothing.
constexpr std::size_t kKeywordCapacity = 20;

char ascii_upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool is_keyword(const char (&field)[kKeywordCapacity], const char *name) {
  std::size_t i = 0;
  for (; name[i] != '\0'; i++)
    if (ascii_upper(field[i]) != name[i]) return false;
  return field[i] == '\0';
}

}  // namespace

Keyword keyword_of(const char *line) {
  char field[kKeywordCapacity];
  if (read_token(line, field, kKeywordCapacity) == SCAN_NO_FIELD)
    return Keyword::other;
  // Items are by far the most common lines.
  if (is_keyword(field, "ADD_ITEM")) return Keyword::add_item;
  if (is_keyword(field, "ADD_GROUP")) return Keyword::add_group;
  return Keyword::other;
}
