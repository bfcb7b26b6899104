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
#include <string.h>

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

/* All fourteen operations of one store, bound. */
struct record_store_operations {
  store_open_fn *store_open;
  store_close_fn *store_close;
  group_new_fn *group_new;
  group_lookup_fn *group_lookup;
  group_save_fn *group_save;
  group_current_id_fn *group_current_id;
  group_set_code_fn *group_set_code;
  group_set_text_fn *group_set_text;
  item_set_group_fn *item_set_group;
  item_save_fn *item_save;
  item_set_text_fn *item_set_text;
  item_set_value_fn *item_set_value;
  item_lookup_fn *item_lookup;
  item_set_number_fn *item_set_number;
};

/*
** Binds every operation through lookup, a store's record_store_export().
** Returns 1 when all fourteen were found.  Otherwise returns 0 and leaves
** every operation null, so that nothing is called through a store that is
** only partly there.  Casting the looked-up pointer to the operation's own
** type is how binding by ordinal works: the contract fixes each real type.
*/
static inline int record_store_bind(struct record_store_operations *ops,
                                    record_store_proc (*lookup)(uint32_t)) {
  record_store_proc p[14];
  static const uint32_t ordinals[14] = {
      STORE_OPEN,     STORE_CLOSE,    GROUP_NEW,      GROUP_LOOKUP,
      GROUP_SAVE,     GROUP_CURRENT_ID, GROUP_SET_CODE, GROUP_SET_TEXT,
      ITEM_SET_GROUP, ITEM_SAVE,      ITEM_SET_TEXT,  ITEM_SET_VALUE,
      ITEM_LOOKUP,    ITEM_SET_NUMBER};
  for (int i = 0; i < 14; i++)
    if ((p[i] = lookup(ordinals[i])) == 0) {
      memset(ops, 0, sizeof *ops);
      return 0;
    }
  ops->store_open = (store_open_fn *)p[0];
  ops->store_close = (store_close_fn *)p[1];
  ops->group_new = (group_new_fn *)p[2];
  ops->group_lookup = (group_lookup_fn *)p[3];
  ops->group_save = (group_save_fn *)p[4];
  ops->group_current_id = (group_current_id_fn *)p[5];
  ops->group_set_code = (group_set_code_fn *)p[6];
  ops->group_set_text = (group_set_text_fn *)p[7];
  ops->item_set_group = (item_set_group_fn *)p[8];
  ops->item_save = (item_save_fn *)p[9];
  ops->item_set_text = (item_set_text_fn *)p[10];
  ops->item_set_value = (item_set_value_fn *)p[11];
  ops->item_lookup = (item_lookup_fn *)p[12];
  ops->item_set_number = (item_set_number_fn *)p[13];
  return 1;
}

#ifdef __cplusplus
}
#endif

#endif /* RECORD_STORE_H */
