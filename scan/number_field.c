#include "number_field.h"

/* The value of c as a hexadecimal digit, or -1. */
static int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

static int read_sign(const char *s, size_t len, size_t *at) {
  if (*at < len && (s[*at] == '+' || s[*at] == '-')) return s[(*at)++] == '-';
  return 0;
}

size_t convert_decimal(const char *s, size_t len, int32_t *value) {
  size_t at = 0;
  int negative = read_sign(s, len, &at);
  uint64_t limit = negative ? 2147483648u : 2147483647u;
  uint64_t magnitude = 0;
  size_t first = at;
  for (; at < len && (unsigned char)(s[at] - '0') < 10; at++)
    if (magnitude <= limit) magnitude = magnitude * 10 + (unsigned)(s[at] - '0');
  if (at == first || magnitude > limit) return 0;
  *value = negative ? (int32_t)(-(int64_t)magnitude) : (int32_t)magnitude;
  return at;
}

size_t convert_hex(const char *s, size_t len, int32_t *value) {
  size_t at = 0;
  int negative = read_sign(s, len, &at);
  /* "0x" counts as a prefix only when a digit follows; otherwise the 0 is
     the number. */
  if (at + 2 < len && s[at] == '0' && (s[at + 1] == 'x' || s[at + 1] == 'X') &&
      hex_digit(s[at + 2]) >= 0)
    at += 2;
  /* The magnitude stops growing once it is out of range, so that hundreds
     of digits cannot overflow it. */
  uint64_t magnitude = 0;
  size_t first = at;
  for (int d; at < len && (d = hex_digit(s[at])) >= 0; at++)
    if (magnitude <= 0xFFFFFFFFu) magnitude = magnitude * 16 + (unsigned)d;
  if (at == first || magnitude > 0xFFFFFFFFu) return 0;
  uint32_t bits = (uint32_t)magnitude;
  if (negative) bits = 0u - bits;
  *value = (int32_t)bits;
  return at;
}
