/*
** The record store interface.
**
** A record store is a shared library that keeps groups and items for the
** update plug-in. It exports one function, record_store_export(), which plays
** the part of "look up an export by ordinal": given one of the ordinals below
** it returns that operation, or null when the store has none.  The caller
** casts the result to the operation's own type.
**
** Every operation returns a 32-bit result.  Handles and group identifiers are
** 32-bit values that only the store interprets.  Codes and texts arrive as the
** address of exactly 8 or 80 bytes with no terminator; the store reads no
** further and copies what it keeps, because the caller reuses the bytes as
** soon as the call returns.
**
** Results the caller relies on:
**   store_open        0: opened, and *handle written
**   group_lookup      non-zero: no group has this code; 0: one has, now current
**   group_save        the begun group is stored and becomes current
**   group_current_id  writes the current group's identifier (non-zero)
**   item_lookup       non-zero: the item is to be added; 0: it is not
** Every other result is the store's own business.
*/
#ifndef RECORD_STORE_H
#define RECORD_STORE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RECORD_STORE_CODE_WIDTH 8
#define RECORD_STORE_TEXT_WIDTH 80
#define RECORD_STORE_VALUE_COUNT 3

enum record_store_ordinal {
  STORE_OPEN = 1,
  STORE_CLOSE = 2,
  GROUP_NEW = 4,
  GROUP_LOOKUP = 6,
  GROUP_SAVE = 8,
  GROUP_CURRENT_ID = 9,
  GROUP_SET_CODE = 13,
  GROUP_SET_TEXT = 14,
  ITEM_SET_GROUP = 15,
  ITEM_SAVE = 17,
  ITEM_SET_TEXT = 25,
  ITEM_SET_VALUE = 26,
  ITEM_LOOKUP = 37,
  ITEM_SET_NUMBER = 38
};

/* The fourteen operations, in ordinal order. */
typedef int32_t store_open_fn(uint32_t *handle);
typedef int32_t store_close_fn(uint32_t handle);
typedef int32_t group_new_fn(uint32_t handle);
typedef int32_t group_lookup_fn(uint32_t handle, const char *code);
typedef int32_t group_save_fn(uint32_t handle);
typedef int32_t group_current_id_fn(uint32_t handle, uint32_t *group);
typedef int32_t group_set_code_fn(uint32_t handle, const char *code);
typedef int32_t group_set_text_fn(uint32_t handle, const char *text);
typedef int32_t item_set_group_fn(uint32_t handle, uint32_t group);
typedef int32_t item_save_fn(uint32_t handle);
typedef int32_t item_set_text_fn(uint32_t handle, const char *text);
typedef int32_t item_set_value_fn(uint32_t handle, int32_t type,
                                  const int32_t *values);
typedef int32_t item_lookup_fn(uint32_t handle, uint32_t group,
                               int32_t number);
typedef int32_t item_set_number_fn(uint32_t handle, int32_t number);

typedef void (*record_store_proc)(void);

/* The operation with this ordinal, or null when the store has none. */
__attribute__((visibility("default")))
record_store_proc record_store_export(uint32_t ordinal);

#ifdef __cplusplus
}
#endif

#endif /* RECORD_STORE_H */
