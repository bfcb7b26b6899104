/*
** One reading of a script line: where each field begins and ends and how it
** was written, found in one forward pass without copying anything, as far
** along the line as a reader asks: a field is found once, the first time it
** is asked for, and the fields after the last one asked for are never
** looked at.  The plug-in copies a field from here by the rules of
** field_scanner.h, and a host that checks the line compares against the
** same fields.
**
** Every field has a plain part, [tail, tail_end): for a plain field that is
** the field itself, blanks before it skipped, up to its delimiter; for a
** quoted field it is whatever follows the text (past the closing quote, or
** the whole field when it has no opening quote) up to the delimiter, which
** a quoted read passes over.  Carriage returns and line feeds in a plain
** part are dropped when it is copied.
*/
#ifndef LINE_FIELDS_H
#define LINE_FIELDS_H

#include <stddef.h>
#include <string.h>

#include "field_scanner.h"
#include "keyword_reader.h"

#ifdef __cplusplus
extern "C" {
#endif

struct scan_field {
  /* The content: a plain field's characters (line ends included, which a
     copy drops); a quoted field's text between the quotes, empty when the
     field has no opening quote. */
  const char *begin;
  const char *end;
  /* The plain part (see above) and the delimiter that ends it. */
  const char *tail;
  const char *tail_end;
  /* The cursor after the field, as the readers of field_scanner.h return
     it: null when the field ended the line. */
  const char *next;
  unsigned char quoted;    /* a quoted field that opens with a double quote */
  unsigned char closed;    /* ... and whose closing quote was found */
  unsigned char line_ends; /* the plain part holds CR or LF */
};

/* Finds one plain or quoted field at cursor, as read_token() and
   read_quoted() would read it; returns the next cursor, or SCAN_NO_FIELD
   (and leaves *field alone) when cursor is null or SCAN_NO_FIELD. */
const char *find_plain(const char *cursor, struct scan_field *field);
const char *find_quoted(const char *cursor, struct scan_field *field);

/* The finding itself is inline below, so that a command finding its fields
   one by one pays no call for each. */
enum { SCAN_KEPT = 0, SCAN_DELIMITER, SCAN_LINE_END };

/* What each character does inside a plain field: the zero, tab, space and
   comma end it (1, SCAN_DELIMITER); carriage return and line feed are
   dropped from it (2, SCAN_LINE_END); every other character is kept. */
static const unsigned char scan_plain_class[256] = {
    /* 0x00 */ 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 0, 0, 2, 0, 0,
    /* 0x10 */ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    /* 0x20 */ 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1,
};

static inline unsigned char scan_char_class(char c) {
  return scan_plain_class[(unsigned char)c];
}

static inline int scan_is_missing(const char *cursor) {
  return cursor == NULL || cursor == SCAN_NO_FIELD;
}

static inline const char *scan_skip_blanks(const char *p) {
  while (*p == ' ' || *p == '\t') p++;
  return p;
}

/* Sets the plain part of field to the run at p (blanks skipped) up to its
   delimiter, and the cursor after it. */
static inline const char *scan_find_tail(const char *p,
                                         struct scan_field *field) {
  p = scan_skip_blanks(p);
  field->tail = p;
  unsigned char line_ends = 0;
  for (;; p++) {
    unsigned char kind = scan_char_class(*p);
    if (kind == SCAN_KEPT) continue;
    if (kind == SCAN_DELIMITER) break;
    line_ends = 1;
  }
  field->tail_end = p;
  field->line_ends = line_ends;
  field->next = *p == '\0' ? NULL : p + 1;
  return field->next;
}

static inline const char *scan_find_plain(const char *cursor,
                                          struct scan_field *field) {
  if (scan_is_missing(cursor)) return SCAN_NO_FIELD;
  const char *next = scan_find_tail(cursor, field);
  field->begin = field->tail;
  field->end = field->tail_end;
  field->quoted = field->closed = 0;
  return next;
}

static inline const char *scan_find_quoted(const char *cursor,
                                           struct scan_field *field) {
  if (scan_is_missing(cursor)) return SCAN_NO_FIELD;
  const char *p = scan_skip_blanks(cursor);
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
  return scan_find_tail(rest, field);
}

/* An ADD_ITEM line's fields after its keyword: number, text, type and up to
   three values; an ADD_GROUP line's: code and text. */
#define SCAN_LINE_FIELDS 6

struct line_fields {
  enum script_keyword keyword;
  struct scan_field word; /* the first field, which names the keyword */
  /* The fields the keyword's command reads, in order, plain or quoted as
     it reads them: count of them are found so far. */
  struct scan_field fields[SCAN_LINE_FIELDS];
  int count;
  /* The cursor after the last field found (after the word before any):
     once every field the command reads is found, where the fields no
     command reads begin.  SCAN_NO_FIELD for a null line, which has no word
     either. */
  const char *more;
  int reads;       /* how many fields the keyword's command reads */
  unsigned quoted; /* bit i: it reads field i as quoted */
};

/* Finds the word of line and the keyword it names; the other fields wait
   for line_field(). */
void scan_line(const char *line, struct line_fields *out);

/* Field index (counting from 0 after the word) of the line, found now if it
   was not yet; null when the line ends before it or its command reads no
   such field. */
static inline const struct scan_field *line_field(struct line_fields *line,
                                                  int index) {
  if (index < 0 || index >= line->reads) return NULL;
  while (line->count <= index && !scan_is_missing(line->more)) {
    struct scan_field *field = &line->fields[line->count];
    line->more = (line->quoted >> line->count) & 1
                     ? scan_find_quoted(line->more, field)
                     : scan_find_plain(line->more, field);
    line->count++;
  }
  return index < line->count ? &line->fields[index] : NULL;
}

/* Copies a field as read_token_counted() would have read it into out
   (capacity n; skip mode with n == 0 and out null): its plain part, line
   ends dropped, at most n characters and a zero after them while capacity
   is left.  Returns the characters that count against the capacity.
   Inline, as the commands copy their short numbers with it. */
static inline size_t copy_plain(const struct scan_field *field, char *out,
                                size_t n) {
  const char *p = field->tail;
  size_t count = 0;
  if (!field->line_ends) {
    count = (size_t)(field->tail_end - p);
    size_t stored = count < n ? count : n;
    for (size_t i = 0; i < stored; i++) out[i] = p[i];
  } else {
    for (; p < field->tail_end; p++) {
      if (*p == '\r' || *p == '\n') continue;
      if (count < n) out[count] = *p;
      count++;
    }
  }
  if (count < n) out[count] = '\0';
  return count;
}

/* Copies a quoted field's text as read_quoted_padded() would have read it:
   exactly w bytes, leading spaces removed, padded with spaces. */
void copy_quoted_padded(const struct scan_field *field, char *out, size_t w);

#ifdef __cplusplus
}
#endif

#endif /* LINE_FIELDS_H */
