/*
** Finding fields, and copying them by the scanner's rules.  Every reader of
** field_scanner.h is a find followed by a copy, so the rules live here once.
*/
#include "line_fields.h"

#include <string.h>

#include "field_scanner.h"

int is_delimiter(char c) { return scan_char_class(c) == SCAN_DELIMITER; }

const char *skip_blanks(const char *p) { return scan_skip_blanks(p); }

const char *find_plain(const char *cursor, struct scan_field *field) {
  return scan_find_plain(cursor, field);
}

const char *find_quoted(const char *cursor, struct scan_field *field) {
  return scan_find_quoted(cursor, field);
}

void copy_quoted_padded(const struct scan_field *field, char *out, size_t w) {
  const char *text = field->begin;
  size_t length = (size_t)(field->end - text);
  size_t stored = length < w ? length : w;
  size_t lead = 0;
  while (lead < stored && text[lead] == ' ') lead++;
  memcpy(out, text + lead, stored - lead);
  memset(out + stored - lead, ' ', w - (stored - lead));
}

/* Whether the line begins with the name itself, capitals and all, and a
   delimiter right after it, as nearly every line of a script does; if so,
   sets the word to it.  Inlined with each name's length, the comparison
   unrolls. */
static inline int word_at_start(const char *line, const char *name,
                                size_t length, struct scan_field *word) {
  for (size_t i = 0; i < length; i++)
    if (line[i] != name[i]) return 0;
  if (scan_char_class(line[length]) != SCAN_DELIMITER) return 0;
  word->begin = word->tail = line;
  word->end = word->tail_end = line + length;
  word->quoted = word->closed = word->line_ends = 0;
  word->next = line[length] == '\0' ? NULL : line + length + 1;
  return 1;
}

/* Finds the word at the start of line and the keyword it names. */
static enum script_keyword find_word(const char *line,
                                     struct scan_field *word) {
  static const char item[] = "ADD_ITEM", group[] = "ADD_GROUP";
  if (word_at_start(line, item, sizeof item - 1, word))
    return SCRIPT_KEYWORD_ADD_ITEM;
  if (word_at_start(line, group, sizeof group - 1, word))
    return SCRIPT_KEYWORD_ADD_GROUP;
  find_plain(line, word);
  char text[SCRIPT_KEYWORD_CAPACITY];
  copy_plain(word, text, sizeof text);
  return script_keyword_of(text);
}

void scan_line(const char *line, struct line_fields *out) {
  out->count = 0;
  out->reads = 0;
  out->quoted = 0;
  out->keyword = SCRIPT_KEYWORD_OTHER;
  if (scan_is_missing(line)) {
    out->more = SCAN_NO_FIELD;
    return;
  }
  out->keyword = find_word(line, &out->word);
  out->more = out->word.next;
  /* Plain fields but the item's text; a group's two fields are quoted. */
  if (out->keyword == SCRIPT_KEYWORD_ADD_GROUP) {
    out->reads = 2;
    out->quoted = 3;
  } else if (out->keyword == SCRIPT_KEYWORD_ADD_ITEM) {
    out->reads = SCAN_LINE_FIELDS;
    out->quoted = 2;
  }
}

