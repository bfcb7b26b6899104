/*
** The field scanner.  Each reader finds its field (line_fields.h) and copies
** it, so the plug-in, which copies from a whole line's fields, and every
** other reader keep one set of rules.
*/
#include "field_scanner.h"

#include <string.h>

#include "line_fields.h"

const char *read_token_counted(const char *cursor, char *out, size_t n,
                               size_t *taken) {
  struct scan_field field;
  *taken = 0;
  const char *next = find_plain(cursor, &field);
  if (next == SCAN_NO_FIELD) return next;
  *taken = copy_plain(&field, out, n);
  return next;
}

const char *read_token(const char *cursor, char *out, size_t n) {
  size_t taken;
  return read_token_counted(cursor, out, n, &taken);
}

const char *read_quoted(const char *cursor, char *out, size_t n) {
  struct scan_field field;
  const char *next = find_quoted(cursor, &field);
  if (next == SCAN_NO_FIELD) return next;
  size_t length = (size_t)(field.end - field.begin);
  size_t stored = length < n ? length : n;
  if (stored > 0) memcpy(out, field.begin, stored);
  if (stored < n) out[stored] = '\0';
  return next;
}

const char *read_quoted_padded(const char *cursor, char *out, size_t w) {
  struct scan_field field;
  const char *next = find_quoted(cursor, &field);
  if (next == SCAN_NO_FIELD) return next;
  copy_quoted_padded(&field, out, w);
  return next;
}

void pad_field(char *text, size_t w) {
  size_t from = 0;
  while (from < w && text[from] == ' ') from++;
  const char *zero = memchr(text + from, '\0', w - from);
  size_t length = (zero ? (size_t)(zero - text) : w) - from;
  if (from > 0) memmove(text, text + from, length);
  memset(text + length, ' ', w - length);
}
