/*
** The field scanner.  Every function is one forward pass over the line.
*/
#include "field_scanner.h"

#include <string.h>

static int is_blank(char c) { return c == ' ' || c == '\t'; }

static int is_delimiter(char c) {
  return c == '\0' || c == ',' || c == '\t' || c == ' ';
}

static int is_line_end(char c) { return c == '\r' || c == '\n'; }

static int is_missing(const char *cursor) {
  return cursor == NULL || cursor == SCAN_NO_FIELD;
}

const char *skip_blanks(const char *p) {
  while (is_blank(*p)) p++;
  return p;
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
  for (; !is_delimiter(*p); p++) {
    if (is_line_end(*p)) continue;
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

const char *read_quoted(const char *cursor, char *out, size_t n) {
  if (is_missing(cursor)) return SCAN_NO_FIELD;
  const char *p = skip_blanks(cursor);
  size_t stored = 0;
  if (*p == '"') {
    p++;
    size_t length = strcspn(p, "\"");
    stored = length < n ? length : n;
    if (stored > 0) memcpy(out, p, stored);
    p += length;
    if (*p == '"') p++;
  }
  terminate(out, stored, n);
  return read_token(p, NULL, 0);
}

void pad_field(char *text, size_t w) {
  size_t from = 0;
  while (from < w && text[from] == ' ') from++;
  const char *zero = memchr(text + from, '\0', w - from);
  size_t length = (zero ? (size_t)(zero - text) : w) - from;
  memmove(text, text + from, length);
  memset(text + length, ' ', w - length);
}
