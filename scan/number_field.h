/*
** Numbers in script fields, read the same way by the plug-in and by a host
** that checks what a line said: "%d"-style decimal and "%X"-style hexadecimal,
** converted over exactly the characters given, never beyond.
**
** A number is an optional sign and then digits; hexadecimal also takes an
** optional 0x or 0X and digits of either case.  Conversion stops at the first
** character that cannot belong to the number, so "12abc" is 12.  Each
** function returns how many characters formed the number, or 0 when there is
** none (an empty field, one that does not start with a number) or it is out
** of range, and writes *value only on success.
**
** Range: decimal is signed 32-bit.  Hexadecimal is a 32-bit pattern: 80000000
** to FFFFFFFF keep their bits, a magnitude over FFFFFFFF is out of range, and
** a minus sign negates modulo 2^32, so "-1" is FFFFFFFF.
*/
#ifndef NUMBER_FIELD_H
#define NUMBER_FIELD_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

size_t convert_decimal(const char *s, size_t len, int32_t *value);
size_t convert_hex(const char *s, size_t len, int32_t *value);

#ifdef __cplusplus
}
#endif

#endif /* NUMBER_FIELD_H */
