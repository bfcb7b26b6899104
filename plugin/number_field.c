#include "number_field.h"

/* The value of c as a digit of the given base, or -1. */
static int digit_value(char c, unsigned base) {
  int d = -1;
  if (c >= '0' && c <= '9') d = c - '0';
  else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
  return d >= 0 && (unsigned)d < base ? d : -1;
}

/* Reads digits at s[*at..len) into *magnitude.  Returns how many there were;
   *magnitude stops growing once it passes limit, which marks it out of
   range. */
static size_t read_digits(const char *s, size_t len, size_t *at,
                          unsigned base, uint64_t limit, uint64_t *magnitude) {
  size_t count = 0;
  *magnitude = 0;
  for (int d; *at < len && (d = digit_value(s[*at], base)) >= 0; (*at)++) {
    if (*magnitude <= limit) *magnitude = *magnitude * base + (unsigned)d;
    count++;
  }
  return count;
}

static int read_sign(const char *s, size_t len, size_t *at) {
  if (*at < len && (s[*at] == '+' || s[*at] == '-')) return s[(*at)++] == '-';
  return 0;
}

size_t convert_decimal(const char *s, size_t len, int32_t *value) {
  size_t at = 0;
  int negative = read_sign(s, len, &at);
  uint64_t magnitude;
  uint64_t limit = negative ? 2147483648u : 2147483647u;
  if (read_digits(s, len, &at, 10, limit, &magnitude) == 0) return 0;
  if (magnitude > limit) return 0;
  *value = negative ? (int32_t)(-(int64_t)magnitude) : (int32_t)magnitude;
  return at;
}

size_t convert_hex(const char *s, size_t len, int32_t *value) {
  size_t at = 0;
  int negative = read_sign(s, len, &at);
  /* "0x" counts as a prefix only when a digit follows; otherwise the 0 is
     the number. */
  if (at + 2 < len && s[at] == '0' && (s[at + 1] == 'x' || s[at + 1] == 'X') &&
      digit_value(s[at + 2], 16) >= 0)
    at += 2;
  uint64_t magnitude;
  if (read_digits(s, len, &at, 16, 0xFFFFFFFFu, &magnitude) == 0) return 0;
  if (magnitude > 0xFFFFFFFFu) return 0;
  uint32_t bits = (uint32_t)magnitude;
  if (negative) bits = 0u - bits;
  *value = (int32_t)bits;
  return at;
}
