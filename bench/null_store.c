/*
** A record store that keeps nothing, for measuring the plug-in alone.
**
** Every lookup answers "absent", so the plug-in makes the full call sequence
** of an addition for every line: group_lookup, group_new, the setters,
** group_save and group_current_id for a group; item_lookup, the setters and
** item_save for an item.  Every call returns at once.
*/
#include <stddef.h>

#include "record_store.h"

#define NULL_HANDLE 1u
#define NULL_GROUP 1u

static int32_t store_open(uint32_t *handle) {
  *handle = NULL_HANDLE;
  return 0;
}
static int32_t with_handle(uint32_t handle) { (void)handle; return 0; }
static int32_t group_lookup(uint32_t handle, const char *code) {
  (void)handle, (void)code;
  return 1;
}
static int32_t group_current_id(uint32_t handle, uint32_t *group) {
  (void)handle;
  *group = NULL_GROUP;
  return 0;
}
static int32_t with_bytes(uint32_t handle, const char *bytes) {
  (void)handle, (void)bytes;
  return 0;
}
static int32_t with_number(uint32_t handle, int32_t number) {
  (void)handle, (void)number;
  return 0;
}
static int32_t item_set_group(uint32_t handle, uint32_t group) {
  (void)handle, (void)group;
  return 0;
}
static int32_t item_set_value(uint32_t handle, int32_t type,
                              const int32_t *values) {
  (void)handle, (void)type, (void)values;
  return 0;
}
static int32_t item_lookup(uint32_t handle, uint32_t group, int32_t number) {
  (void)handle, (void)group, (void)number;
  return 1;
}

/* The caller casts each operation back to the type of its ordinal. */
#define PROC(fn) ((record_store_proc)(fn))

record_store_proc record_store_export(uint32_t ordinal) {
  switch (ordinal) {
    case RECORD_STORE_STORE_OPEN: return PROC(store_open);
    case RECORD_STORE_STORE_CLOSE: return PROC(with_handle);
    case RECORD_STORE_GROUP_NEW: return PROC(with_handle);
    case RECORD_STORE_GROUP_LOOKUP: return PROC(group_lookup);
    case RECORD_STORE_GROUP_SAVE: return PROC(with_handle);
    case RECORD_STORE_GROUP_CURRENT_ID: return PROC(group_current_id);
    case RECORD_STORE_GROUP_SET_CODE: return PROC(with_bytes);
    case RECORD_STORE_GROUP_SET_TEXT: return PROC(with_bytes);
    case RECORD_STORE_ITEM_SET_GROUP: return PROC(item_set_group);
    case RECORD_STORE_ITEM_SAVE: return PROC(with_handle);
    case RECORD_STORE_ITEM_SET_TEXT: return PROC(with_bytes);
    case RECORD_STORE_ITEM_SET_VALUE: return PROC(item_set_value);
    case RECORD_STORE_ITEM_LOOKUP: return PROC(item_lookup);
    case RECORD_STORE_ITEM_SET_NUMBER: return PROC(with_number);
    default: return NULL;
  }
}
