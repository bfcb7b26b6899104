/*
** Keyword matching: ASCII letters only, no locale.
*/
#include "keyword_reader.h"

#include <string.h>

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

static const char add_group_name[] = "ADD_GROUP";
static const char add_item_name[] = "ADD_ITEM";

const char *script_keyword_name(enum script_keyword keyword) {
  switch (keyword) {
    case SCRIPT_KEYWORD_ADD_GROUP: return add_group_name;
    case SCRIPT_KEYWORD_ADD_ITEM: return add_item_name;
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

/* A line that begins with the name itself, capitals and all, and a
   delimiter right after it, as nearly every line of a script does: the
   field is the name, as read_token() would read it, and so is the cursor
   returned.  SCAN_NO_FIELD for any other line.  Inlined with each name's
   length, the comparison unrolls. */
static inline const char *read_name_at_start(const char *line,
                                             const char *name, size_t length,
                                             char *out) {
  for (size_t i = 0; i < length; i++)
    if (line[i] != name[i]) return SCAN_NO_FIELD;
  if (!is_delimiter(line[length])) return SCAN_NO_FIELD;
  memcpy(out, name, length + 1);
  return line[length] == '\0' ? NULL : line + length + 1;
}

const char *read_keyword(const char *line, char *out,
                         enum script_keyword *keyword) {
  if (line != NULL && line != SCAN_NO_FIELD) {
    const char *after = read_name_at_start(line, add_item_name,
                                           sizeof add_item_name - 1, out);
    *keyword = SCRIPT_KEYWORD_ADD_ITEM;
    if (after == SCAN_NO_FIELD) {
      after = read_name_at_start(line, add_group_name,
                                 sizeof add_group_name - 1, out);
      *keyword = SCRIPT_KEYWORD_ADD_GROUP;
    }
    if (after != SCAN_NO_FIELD) return after;
  }
  const char *cursor = read_token(line, out, SCRIPT_KEYWORD_CAPACITY);
  *keyword = cursor == SCAN_NO_FIELD ? SCRIPT_KEYWORD_OTHER
                                     : script_keyword_of(out);
  return cursor;
}
