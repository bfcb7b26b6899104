/*
** Finding fields, and copying them by the scanner's rules.  Every reader of
** field_scanner.h is a find followed by a copy, so the rules live here once.
*/
#include "line_fields.h"

#include <string.h>

#include "field_scanner.h"

/* What a character does inside a plain field. */
enum { KEPT = 0, DELIMITER, LINE_END };

static const unsigned char plain_class[256] = {
    ['\0'] = DELIMITER, [','] = DELIMITER, ['\t'] = DELIMITER,
    [' '] = DELIMITER,   ['\r'] = LINE_END, ['\n'] = LINE_END,
};

static int is_missing(const char *cursor) {
  return cursor == NULL || cursor == SCAN_NO_FIELD;
}

int is_delimiter(char c) {
  return plain_class[(unsigned char)c] == DELIMITER;
}

const char *skip_blanks(const char *p) {
  while (*p == ' ' || *p == '\t') p++;
  return p;
}

/* Sets the plain part of field to the run at p (blanks skipped) up to its
   delimiter, and the cursor after it. */
static const char *find_tail(const char *p, struct scan_field *field) {
  p = skip_blanks(p);
  field->tail = p;
  unsigned char line_ends = 0;
  for (;; p++) {
    unsigned char kind = plain_class[(unsigned char)*p];
    if (kind == DELIMITER) break;
    line_ends |= kind == LINE_END;
  }
  field->tail_end = p;
  field->line_ends = line_ends;
  field->next = *p == '\0' ? NULL : p + 1;
  return field->next;
}

const char *find_plain(const char *cursor, struct scan_field *field) {
  if (is_missing(cursor)) return SCAN_NO_FIELD;
  const char *next = find_tail(cursor, field);
  field->begin = field->tail;
  field->end = field->tail_end;
  field->quoted = field->closed = 0;
  return next;
}

const char *find_quoted(const char *cursor, struct scan_field *field) {
  if (is_missing(cursor)) return SCAN_NO_FIELD;
  const char *p = skip_blanks(cursor);
  const char *rest = p;
  field->quoted = *p == '"';
  field->closed = 0;
  field->begin = field->end = p;
  if (field->quoted) {
    field->begin = p + 1;
    const char *close = strchr(field->begin, '"');
    field->closed = close != NULL;
    /* An unclosed text runs to the end of the line. */
    field->end = close ? close : field->begin + strlen(field->begin);
    rest = close ? close + 1 : field->end;
  }
  return find_tail(rest, field);
}

size_t copy_plain(const struct scan_field *field, char *out, size_t n) {
  const char *p = field->tail;
  size_t count;
  if (!field->line_ends) {
    count = (size_t)(field->tail_end - p);
    if (count > 0 && n > 0) memcpy(out, p, count < n ? count : n);
  } else {
    count = 0;
    for (; p < field->tail_end; p++) {
      if (*p == '\r' || *p == '\n') continue;
      if (count < n) out[count] = *p;
      count++;
    }
  }
  if (count < n) out[count] = '\0';
  return count;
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

/* Which keyword the word names: the line's start is compared with each
   name first, as nearly every line begins with one, capitals and all. */
static enum script_keyword keyword_of_word(const struct scan_field *word) {
  size_t length = (size_t)(word->tail_end - word->tail);
  for (int k = SCRIPT_KEYWORD_ADD_GROUP; k <= SCRIPT_KEYWORD_ADD_ITEM; k++) {
    const char *name = script_keyword_name((enum script_keyword)k);
    if (!word->line_ends && length == strlen(name) &&
        memcmp(word->tail, name, length) == 0)
      return (enum script_keyword)k;
  }
  char text[SCRIPT_KEYWORD_CAPACITY];
  copy_plain(word, text, sizeof text);
  return script_keyword_of(text);
}

void scan_line(const char *line, struct line_fields *out) {
  out->count = 0;
  out->keyword = SCRIPT_KEYWORD_OTHER;
  const char *cursor = find_plain(line, &out->word);
  out->more = cursor;
  if (cursor == SCAN_NO_FIELD) return;
  out->keyword = keyword_of_word(&out->word);
  /* Plain fields but the item's text; a group's two fields are quoted. */
  int fields = 0;
  unsigned quoted = 0;
  if (out->keyword == SCRIPT_KEYWORD_ADD_GROUP) {
    fields = 2;
    quoted = 3;
  } else if (out->keyword == SCRIPT_KEYWORD_ADD_ITEM) {
    fields = SCAN_LINE_FIELDS;
    quoted = 2;
  }
  for (int i = 0; i < fields && !is_missing(cursor); i++) {
    struct scan_field *field = &out->fields[i];
    cursor = (quoted >> i) & 1 ? find_quoted(cursor, field)
                               : find_plain(cursor, field);
    out->count++;
  }
  out->more = cursor;
}
