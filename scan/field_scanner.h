/*
** The field scanner: cuts one script line into fields, one per call.
**
** A line is a run of 8-bit characters ended by a zero character.  The scanner
** only reads it, keeps no state and allocates nothing.
**
** A cursor says where the next field begins.  It is one of:
**   - a position in the line, just after the delimiter that ended the
**     previous field;
**   - null: the previous field ended the line, so no field is left;
**   - SCAN_NO_FIELD: what a read returns when handed null or SCAN_NO_FIELD.
**     No field was read and nothing was stored.
** So the last field of a line reads normally, and only the read after it
** reports that nothing is left.
**
** Plain fields end at a delimiter: the zero character, comma, tab or space.
** Blanks (space, tab) before a field are skipped; commas are not, so "A,,B"
** holds an empty field.  Carriage return and line feed inside a plain field
** are dropped.
**
** A read stores at most n characters into out.  A zero is written after them
** only while capacity is left, so a field of n or more characters is cut to n
** and left unterminated; the rest of it is passed over.  n == 0 with out null
** is skip mode: the field is passed over and nothing is written.
*/
#ifndef FIELD_SCANNER_H
#define FIELD_SCANNER_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SCAN_NO_FIELD ((const char *)(intptr_t)-1)

/* The first character at or after p that is not a space or tab. */
const char *skip_blanks(const char *p);

/* Whether c is a delimiter, which ends a plain field. */
int is_delimiter(char c);

/* Reads one plain field from cursor into out (capacity n); returns the next
   cursor. */
const char *read_token(const char *cursor, char *out, size_t n);

/* As read_token(), and also sets *taken to the number of characters of the
   field that count against the capacity: those stored plus those passed
   over, line-end characters aside.  *taken > n means the field was cut.
   *taken is 0 when the result is SCAN_NO_FIELD. */
const char *read_token_counted(const char *cursor, char *out, size_t n,
                               size_t *taken);

/* Reads one text field written between double quotes.  Inside the quotes
   every character but the zero and the closing quote is text; an unclosed
   text runs to the end of the line.  A field that does not begin with a
   double quote reads as empty.  Whatever follows the text up to the next
   delimiter is passed over, as read_token() does in skip mode. */
const char *read_quoted(const char *cursor, char *out, size_t n);

/* Rewrites the first w characters of text in place as a fixed-width field:
   what they held up to a zero character, leading spaces removed (they still
   count against w), left-justified and padded with spaces to exactly w.
   Nothing at or after position w is read or written, and no terminator is
   added. */
void pad_field(char *text, size_t w);

/* read_quoted() with capacity w followed by pad_field(text, w), in one pass:
   the same w bytes, and nothing written at or after position w. */
const char *read_quoted_padded(const char *cursor, char *out, size_t w);

#ifdef __cplusplus
}
#endif

#endif /* FIELD_SCANNER_H */
