/*
** The field scanner.  Every function is one forward pass over the line.
*/
#include "field_scanner.h"

#include <string.h>

/* What a character does inside a plain field. */
enum { KEPT = 0, DELIMITER, LINE_END };

static const unsigned char plain_class[256] = {
    ['\0'] = DELIMITER, [','] = DELIMITER, ['\t'] = DELIMITER,
    [' '] = DELIMITER,   ['\r'] = LINE_END, ['\n'] = LINE_END,
};

static int is_blank(char c) { return c == ' ' || c == '\t'; }

static int is_missing(const char *cursor) {
  return cursor == NULL || cursor == SCAN_NO_FIELD;
}

const char *skip_blanks(const char *p) {
  while (is_blank(*p)) p++;
  return p;
}

int is_delimiter(char c) {
  return plain_class[(unsigned char)c] == DELIMITER;
}

/* Terminates a field of `stored` characters while capacity is left. */
static void terminate(char *out, size_t stored, size_t n) {
  if (stored < n) out[stored] = '\0';
}

/* The cursor after a field whose delimiter is at p. */
static const char *after_delimiter(const char *p) {
  return *p == '\0' ? NULL : p + 1;
}

const char *read_token_counted(const char *cursor, char *out, size_t n,
                               size_t *taken) {
  *taken = 0;
  if (is_missing(cursor)) return SCAN_NO_FIELD;
  const char *p = skip_blanks(cursor);
  size_t count = 0;
  for (;; p++) {
    unsigned char kind = plain_class[(unsigned char)*p];
    if (kind == DELIMITER) break;
    if (kind == LINE_END) continue;
    if (count < n) out[count] = *p;
    count++;
  }
  terminate(out, count < n ? count : n, n);
  *taken = count;
  return after_delimiter(p);
}

const char *read_token(const char *cursor, char *out, size_t n) {
  size_t taken;
  return read_token_counted(cursor, out, n, &taken);
}

/* Finds the text of a quoted field at p (blanks skipped): sets *text and
   returns its length, 0 for a field that does not begin with a quote, and
   sets *rest to where the field's remainder begins. */
static size_t find_quoted(const char *p, const char **text, const char **rest) {
  if (*p != '"') {
    *text = *rest = p;
    return 0;
  }
  *text = p + 1;
  const char *end = strchr(*text, '"');
  if (end == NULL) end = *text + strlen(*text); /* unclosed: to the line's end */
  *rest = *end == '"' ? end + 1 : end;
  return (size_t)(end - *text);
}

const char *read_quoted(const char *cursor, char *out, size_t n) {
  if (is_missing(cursor)) return SCAN_NO_FIELD;
  const char *text, *rest;
  size_t length = find_quoted(skip_blanks(cursor), &text, &rest);
  size_t stored = length < n ? length : n;
  if (stored > 0) memcpy(out, text, stored);
  terminate(out, stored, n);
  return read_token(rest, NULL, 0);
}

const char *read_quoted_padded(const char *cursor, char *out, size_t w) {
  if (is_missing(cursor)) return SCAN_NO_FIELD;
  const char *text, *rest;
  size_t length = find_quoted(skip_blanks(cursor), &text, &rest);
  size_t stored = length < w ? length : w;
  size_t lead = 0;
  while (lead < stored && text[lead] == ' ') lead++;
  memcpy(out, text + lead, stored - lead);
  memset(out + stored - lead, ' ', w - (stored - lead));
  return read_token(rest, NULL, 0);
}

void pad_field(char *text, size_t w) {
  size_t from = 0;
  while (from < w && text[from] == ' ') from++;
  const char *zero = memchr(text + from, '\0', w - from);
  size_t length = (zero ? (size_t)(zero - text) : w) - from;
  if (from > 0) memmove(text, text + from, length);
  memset(text + length, ' ', w - length);
}
