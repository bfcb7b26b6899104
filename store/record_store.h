/*
** The record store interface.
**
** A record store is a shared library that keeps groups and items for the
** update plug-in.  Its fourteen operations are found by ordinal.  On ELF
** platforms the library exports one function, record_store_export(), which
** plays the part of "look up an export by ordinal": given one of the ordinals
** below it returns that operation, or null when the store has none.  On
** 32-bit Windows the library exports the operations themselves by ordinal.
** Either way the caller casts what it finds to the operation's own type.
**
** Every operation returns a 32-bit result.  Handles and group identifiers are
** 32-bit values that only the store interprets.  Codes and texts arrive as the
** address of exactly 8 or 80 bytes, left-justified and padded with spaces,
** with no terminator; any byte from 1 to 255 may be among them.
**
** What the store must copy.  Every address the plug-in passes points into
** its own buffers, which it reuses as soon as the call returns: the store
** reads no further than the field's width, and copies what it keeps before
** it returns.  That is the code of group_set_code, the text of
** group_set_text and item_set_text, and the three values of item_set_value
** (always three, of which the type gives meaning to none, one or all; the
** rest are what an earlier item left).  group_lookup's code is only looked
** at.  The store writes *handle in store_open and *group in
** group_current_id, and nothing else of the plug-in's.
**
** The calls, in order.  Calls marked [if] are made only when the line goes
** on that far; a line that stops leaves what it began unsaved.
**
**   update_open()
**     the fourteen operations are looked up, all before any is called (a
**     store lacking any of them is never called at all); then
**     store_open(&handle)                0: opened, *handle written
**   ADD_GROUP "CODE","Text"
**     group_lookup(handle, code)         0: a group has the code, and it is
**                                        now the current group; non-zero:
**                                        none has, and then
**       group_new(handle)                begins a group
**       group_set_code(handle, code)
**       group_set_text(handle, text)     [if the line has a text field]
**       group_save(handle)               [if] stores the begun group, which
**                                        becomes the current group
**     group_current_id(handle, &group)   [if the group was found or saved]
**                                        writes the current group's
**                                        identifier, which is non-zero
**   ADD_ITEM number,"Text",type[,value...]   (once a group is current)
**     item_lookup(handle, group, number) non-zero: the group lacks the item,
**                                        which is added, so then
**       item_set_group(handle, group)    begins an item
**       item_set_number(handle, number)
**       item_set_text(handle, text)      [if the line has a text field]
**       item_set_value(handle, type, values)  [if the line has a type, 1
**                                        to 6]
**       item_save(handle)                [if] stores the begun item
**                                        0: the item is there already, or
**                                        is not to be added: nothing more
**   update_close()
**     store_close(handle)                ends the session
**
** Every other result is the store's own business: the plug-in goes on as
** if the call had worked, so a store that fails should refuse every later
** call of the session rather than keep part of it.  Nor does a store_open
** that fails stop the plug-in: a host that runs lines after update_open
** returned 0 has them call operations with the handle, and store_close at
** update_close, so a store answers calls on a handle that is not open with
** an error and changes nothing.  The plug-in keeps its
** current group from one session to the next within one load, so the first
** item_lookup of a session may name a group identifier that an earlier
** session was given.
*/
#ifndef RECORD_STORE_H
#define RECORD_STORE_H

#include <stdint.h>
#include <string.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The calling convention of the fourteen operations: the home platform's
   __stdcall on 32-bit Windows, the platform's own elsewhere. */
#if defined(_WIN32) && !defined(RECORD_STORE_CALL)
#define RECORD_STORE_CALL __stdcall
#elif !defined(RECORD_STORE_CALL)
#define RECORD_STORE_CALL
#endif

/* Marks a function that a library exports by name. */
#if defined(_WIN32)
#define RECORD_STORE_EXPORT __declspec(dllexport)
#elif defined(__GNUC__)
#define RECORD_STORE_EXPORT __attribute__((visibility("default")))
#else
#define RECORD_STORE_EXPORT
#endif

/* The widths of the fixed-width fields a store is handed. */
#define RECORD_STORE_CODE_WIDTH 8
#define RECORD_STORE_TEXT_WIDTH 80
/* The capacities of an ADD_ITEM line's plain fields: its item number, value
   type and each value.  A longer field is cut to its capacity. */
#define RECORD_STORE_NUMBER_FIELD_WIDTH 10
#define RECORD_STORE_TYPE_FIELD_WIDTH 5
#define RECORD_STORE_VALUE_FIELD_WIDTH 10
/* item_set_value always hands over this many values. */
#define RECORD_STORE_VALUE_COUNT 3

/*
** The fourteen operations, the one list from which everything else is made:
**   X(ordinal, ENUMERATOR, name, (parameters), (arguments))
** The return type of every operation is int32_t.
*/
#define RECORD_STORE_OPERATIONS(X)                                           \
  X(1, STORE_OPEN, store_open, (uint32_t *handle), (handle))                 \
  X(2, STORE_CLOSE, store_close, (uint32_t handle), (handle))                \
  X(4, GROUP_NEW, group_new, (uint32_t handle), (handle))                    \
  X(6, GROUP_LOOKUP, group_lookup, (uint32_t handle, const char *code),      \
    (handle, code))                                                          \
  X(8, GROUP_SAVE, group_save, (uint32_t handle), (handle))                  \
  X(9, GROUP_CURRENT_ID, group_current_id,                                   \
    (uint32_t handle, uint32_t *group), (handle, group))                     \
  X(13, GROUP_SET_CODE, group_set_code, (uint32_t handle, const char *code), \
    (handle, code))                                                          \
  X(14, GROUP_SET_TEXT, group_set_text, (uint32_t handle, const char *text), \
    (handle, text))                                                          \
  X(15, ITEM_SET_GROUP, item_set_group, (uint32_t handle, uint32_t group),   \
    (handle, group))                                                         \
  X(17, ITEM_SAVE, item_save, (uint32_t handle), (handle))                   \
  X(25, ITEM_SET_TEXT, item_set_text, (uint32_t handle, const char *text),   \
    (handle, text))                                                          \
  X(26, ITEM_SET_VALUE, item_set_value,                                      \
    (uint32_t handle, int32_t type, const int32_t *values),                  \
    (handle, type, values))                                                  \
  X(37, ITEM_LOOKUP, item_lookup,                                            \
    (uint32_t handle, uint32_t group, int32_t number),                       \
    (handle, group, number))                                                 \
  X(38, ITEM_SET_NUMBER, item_set_number, (uint32_t handle, int32_t number), \
    (handle, number))

/* RECORD_STORE_STORE_OPEN = 1, ... RECORD_STORE_ITEM_SET_NUMBER = 38. */
enum record_store_ordinal {
#define RECORD_STORE_ENUMERATOR_(ordinal, E, name, params, args) \
  RECORD_STORE_##E = ordinal,
  RECORD_STORE_OPERATIONS(RECORD_STORE_ENUMERATOR_)
#undef RECORD_STORE_ENUMERATOR_
};

/* record_store_store_open_fn, ... the exact type of each operation. */
#define RECORD_STORE_TYPEDEF_(ordinal, E, name, params, args) \
  typedef int32_t RECORD_STORE_CALL record_store_##name##_fn params;
RECORD_STORE_OPERATIONS(RECORD_STORE_TYPEDEF_)
#undef RECORD_STORE_TYPEDEF_

#define RECORD_STORE_COUNT_(ordinal, E, name, params, args) +1
enum { RECORD_STORE_OPERATION_COUNT = 0 RECORD_STORE_OPERATIONS(RECORD_STORE_COUNT_) };
#undef RECORD_STORE_COUNT_

/* The name of the operation with this ordinal, or null outside the
   contract. */
static inline const char *record_store_operation_name(uint32_t ordinal) {
  switch (ordinal) {
#define RECORD_STORE_NAME_(ordinal, E, name, params, args) \
  case ordinal: return #name;
    RECORD_STORE_OPERATIONS(RECORD_STORE_NAME_)
#undef RECORD_STORE_NAME_
  }
  return 0;
}

/* The ordinal of the i-th operation in ordinal order, i from 0 to
   RECORD_STORE_OPERATION_COUNT - 1; 0 for any other i. */
static inline uint32_t record_store_ordinal_at(int i) {
  static const uint32_t ordinals[] = {
#define RECORD_STORE_ORDINAL_(ordinal, E, name, params, args) ordinal,
      RECORD_STORE_OPERATIONS(RECORD_STORE_ORDINAL_)
#undef RECORD_STORE_ORDINAL_
  };
  return (i >= 0 && i < RECORD_STORE_OPERATION_COUNT) ? ordinals[i] : 0;
}

/*
** The value fields an ADD_ITEM line of this value type may carry: 0 for
** types 1 and 2, one for 3 to 5, up to three for 6.  -1 for a type outside
** 1 to 6, whose item is never saved.
*/
static inline int record_store_value_fields(int32_t type) {
  switch (type) {
    case 1: case 2: return 0;
    case 3: case 4: case 5: return 1;
    case 6: return RECORD_STORE_VALUE_COUNT;
  }
  return -1;
}

/* Whether the values of this value type are written in hexadecimal: types 3
   and 4.  Those of every other type are decimal. */
static inline int record_store_values_are_hex(int32_t type) {
  return type == 3 || type == 4;
}

typedef void (*record_store_proc)(void);

/* The store library's file.  On ELF platforms the plug-in has it as a
   load-time dependency, found beside the plug-in unless one earlier on
   LD_LIBRARY_PATH takes its place; on Windows the plug-in loads it from its
   own folder, by full path. */
#ifdef _WIN32
#define RECORD_STORE_LIBRARY_FILE "record_store.dll"
#else
#define RECORD_STORE_LIBRARY_FILE "librecord_store.so"
#endif

#ifndef _WIN32
/* The operation with this ordinal, or null when the store has none. */
RECORD_STORE_EXPORT record_store_proc record_store_export(uint32_t ordinal);
#endif

/* All fourteen operations of one store, bound. */
struct record_store_operations {
#define RECORD_STORE_MEMBER_(ordinal, E, name, params, args) \
  record_store_##name##_fn *name;
  RECORD_STORE_OPERATIONS(RECORD_STORE_MEMBER_)
#undef RECORD_STORE_MEMBER_
};

/*
** Binds every operation through lookup, which finds one by ordinal.
** Returns 1 when all fourteen were found.  Otherwise returns 0 and leaves
** every operation null, so that nothing is called through a store that is
** only partly there.  Casting the looked-up pointer to the operation's own
** type is how binding by ordinal works: the contract fixes each real type.
*/
static inline int record_store_bind(struct record_store_operations *ops,
                                    record_store_proc (*lookup)(uint32_t)) {
  struct record_store_operations found;
#define RECORD_STORE_BIND_(ordinal, E, name, params, args)              \
  if ((found.name = (record_store_##name##_fn *)lookup(ordinal)) == 0) { \
    memset(ops, 0, sizeof *ops);                                        \
    return 0;                                                           \
  }
  RECORD_STORE_OPERATIONS(RECORD_STORE_BIND_)
#undef RECORD_STORE_BIND_
  *ops = found;
  return 1;
}

#ifdef __cplusplus
}
#endif

#endif /* RECORD_STORE_H */
