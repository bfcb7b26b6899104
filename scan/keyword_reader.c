/*
** Keyword matching: ASCII letters only, no locale.
*/
#include "keyword_reader.h"

#include "field_scanner.h"

static char ascii_upper(char c) {
  return (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c;
}

/* Whether field holds name in any letter case.  A field that fills the
   capacity has no terminator within it, so it matches no name. */
static int field_is(const char *field, const char *name) {
  size_t i = 0;
  for (; name[i] != '\0'; i++)
    if (ascii_upper(field[i]) != name[i]) return 0;
  return field[i] == '\0';
}

const char *script_keyword_name(enum script_keyword keyword) {
  switch (keyword) {
    case SCRIPT_KEYWORD_ADD_GROUP: return "ADD_GROUP";
    case SCRIPT_KEYWORD_ADD_ITEM: return "ADD_ITEM";
    case SCRIPT_KEYWORD_OTHER: break;
  }
  return 0;
}

enum script_keyword script_keyword_of(const char *field) {
  if (field_is(field, script_keyword_name(SCRIPT_KEYWORD_ADD_ITEM)))
    return SCRIPT_KEYWORD_ADD_ITEM;
  if (field_is(field, script_keyword_name(SCRIPT_KEYWORD_ADD_GROUP)))
    return SCRIPT_KEYWORD_ADD_GROUP;
  return SCRIPT_KEYWORD_OTHER;
}

const char *read_keyword(const char *line, char *out,
                         enum script_keyword *keyword) {
  const char *cursor = read_token(line, out, SCRIPT_KEYWORD_CAPACITY);
  *keyword = cursor == SCAN_NO_FIELD ? SCRIPT_KEYWORD_OTHER
                                     : script_keyword_of(out);
  return cursor;
}
