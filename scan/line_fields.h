/*
** One reading of a script line: where each field begins and ends and how it
** was written, found in one forward pass without copying anything.  The
** plug-in copies a field from here by the rules of field_scanner.h, and a
** host that checks the line compares against the same fields.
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

/* An ADD_ITEM line's fields after its keyword: number, text, type and up to
   three values; an ADD_GROUP line's: code and text. */
#define SCAN_LINE_FIELDS 6

struct line_fields {
  enum script_keyword keyword;
  struct scan_field word; /* the first field, which names the keyword */
  /* The fields the keyword's command reads, in order, plain or quoted as
     it reads them: count of them are there. */
  struct scan_field fields[SCAN_LINE_FIELDS];
  int count;
  /* The cursor after the last of them (after the word for a line of any
     other keyword): where fields no command reads begin.  SCAN_NO_FIELD
     for a null line, which has no word either. */
  const char *more;
};

/* Finds the fields of line, a null line having none. */
void scan_line(const char *line, struct line_fields *out);

/* Copies a field as read_token_counted() would have read it into out
   (capacity n; skip mode with n == 0 and out null): its plain part, line
   ends dropped, at most n characters and a zero after them while capacity
   is left.  Returns the characters that count against the capacity. */
size_t copy_plain(const struct scan_field *field, char *out, size_t n);

/* Copies a quoted field's text as read_quoted_padded() would have read it:
   exactly w bytes, leading spaces removed, padded with spaces. */
void copy_quoted_padded(const struct scan_field *field, char *out, size_t w);

#ifdef __cplusplus
}
#endif

#endif /* LINE_FIELDS_H */
