#include "script_keyword.h"

#include "keyword_reader.h"

LineKeyword keyword_of(const char *line) {
  char field[SCRIPT_KEYWORD_CAPACITY];
  enum script_keyword keyword;
  const char *rest = read_keyword(line, field, &keyword);
  switch (keyword) {
    case SCRIPT_KEYWORD_ADD_GROUP: return {Keyword::add_group, rest};
    case SCRIPT_KEYWORD_ADD_ITEM: return {Keyword::add_item, rest};
    case SCRIPT_KEYWORD_OTHER: break;
  }
  return {Keyword::other, rest};
}
