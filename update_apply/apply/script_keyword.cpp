/*
 * Maps the plug-in scanner's keyword constants to Keyword; a value without a case becomes other.
 */
#include "script_keyword.h"

Keyword keyword_of(const line_fields &line) {
  switch (line.keyword) {
    case SCRIPT_KEYWORD_ADD_GROUP: return Keyword::add_group;
    case SCRIPT_KEYWORD_ADD_ITEM: return Keyword::add_item;
    case SCRIPT_KEYWORD_OTHER: break;
  }
  return Keyword::other;
}
