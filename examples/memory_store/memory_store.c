/*
** A record store that keeps its groups and items in memory, for as long as
** a session lasts, and prints them when the session ends: the smallest
** store that keeps what it is given, built to record_store.h alone.
**
**   cc -shared -fPIC -I store memory_store.c -o librecord_store.so
**   LD_LIBRARY_PATH=. update-apply examples/sample.upd
**
** One session at a time, handle 1.  Nothing is kept after store_close.
*/
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "record_store_table.h"

enum { OK = 0, ABSENT = 1, BAD_HANDLE = -1, OUT_OF_ORDER = -2, NO_GROUP = -3,
       EXISTS = -4, NO_MEMORY = -5 };

struct group {
  char code[RECORD_STORE_CODE_WIDTH];
  char text[RECORD_STORE_TEXT_WIDTH];
};

struct item {
  uint32_t group;
  int32_t number;
  char text[RECORD_STORE_TEXT_WIDTH];
  int32_t type;
  int32_t values[RECORD_STORE_VALUE_COUNT];
};

/* The session's records; a group's identifier is its place here, plus 1. */
static struct group *groups;
static struct item *items;
static size_t group_count, item_count;
static int open_session;
static uint32_t current_group;

/* The record being filled in, and which of its fields are set. */
enum { HAS_CODE = 1, HAS_TEXT = 2, HAS_NUMBER = 4, HAS_VALUE = 8 };
static struct group draft_group;
static struct item draft_item;
static int drafting_group, drafting_item, draft_fields;

/* Begins a group (1) or an item (0), forgetting one begun and not saved. */
static void begin(int group) {
  drafting_group = group;
  drafting_item = !group;
  draft_fields = 0;
}

static uint32_t find_group(const char *code) {
  for (size_t i = 0; i < group_count; i++)
    if (memcmp(groups[i].code, code, RECORD_STORE_CODE_WIDTH) == 0)
      return (uint32_t)(i + 1);
  return 0;
}

static int has_item(uint32_t group, int32_t number) {
  for (size_t i = 0; i < item_count; i++)
    if (items[i].group == group && items[i].number == number) return 1;
  return 0;
}

/* Appends one record of size bytes to *array, which holds *count. */
static int append(void *array, size_t *count, const void *record, size_t size) {
  char *grown = realloc(*(char **)array, (*count + 1) * size);
  if (grown == NULL) return NO_MEMORY;
  memcpy(grown + *count * size, record, size);
  *(char **)array = grown;
  ++*count;
  return OK;
}

/* A code or text without its pad spaces. */
static int width_of(const char *field, int width) {
  while (width > 0 && field[width - 1] == ' ') width--;
  return width;
}

static void print_records(void) {
  for (size_t g = 0; g < group_count; g++) {
    printf("group \"%.*s\" \"%.*s\"\n",
           width_of(groups[g].code, RECORD_STORE_CODE_WIDTH), groups[g].code,
           width_of(groups[g].text, RECORD_STORE_TEXT_WIDTH), groups[g].text);
    for (size_t i = 0; i < item_count; i++) {
      const struct item *item = &items[i];
      if (item->group != g + 1) continue;
      printf("  item %d \"%.*s\" type %d", (int)item->number,
             width_of(item->text, RECORD_STORE_TEXT_WIDTH), item->text,
             (int)item->type);
      for (int v = 0; v < record_store_value_fields(item->type); v++) {
        if (record_store_values_are_hex(item->type))
          printf(" 0x%08X", (unsigned)item->values[v]);
        else
          printf(" %d", (int)item->values[v]);
      }
      printf("\n");
    }
  }
}

#define CHECK_HANDLE(handle) \
  if (!open_session || (handle) != 1) return BAD_HANDLE

static int32_t RECORD_STORE_CALL store_open(uint32_t *handle) {
  if (handle == NULL || open_session) return BAD_HANDLE;
  open_session = 1;
  *handle = 1;
  return OK;
}

static int32_t RECORD_STORE_CALL store_close(uint32_t handle) {
  CHECK_HANDLE(handle);
  print_records();
  free(groups);
  free(items);
  groups = NULL;
  items = NULL;
  group_count = item_count = 0;
  open_session = drafting_group = drafting_item = 0;
  current_group = 0;
  return OK;
}

static int32_t RECORD_STORE_CALL group_new(uint32_t handle) {
  CHECK_HANDLE(handle);
  begin(1);
  return OK;
}

static int32_t RECORD_STORE_CALL group_lookup(uint32_t handle, const char *code) {
  CHECK_HANDLE(handle);
  drafting_group = drafting_item = 0;
  uint32_t found = find_group(code);
  if (found == 0) return ABSENT;
  current_group = found;
  return OK;
}

static int32_t RECORD_STORE_CALL group_set_code(uint32_t handle, const char *code) {
  CHECK_HANDLE(handle);
  if (!drafting_group) return OUT_OF_ORDER;
  /* Copied: the plug-in reuses its buffer once the call returns. */
  memcpy(draft_group.code, code, RECORD_STORE_CODE_WIDTH);
  draft_fields |= HAS_CODE;
  return OK;
}

static int32_t RECORD_STORE_CALL group_set_text(uint32_t handle, const char *text) {
  CHECK_HANDLE(handle);
  if (!drafting_group) return OUT_OF_ORDER;
  memcpy(draft_group.text, text, RECORD_STORE_TEXT_WIDTH);
  draft_fields |= HAS_TEXT;
  return OK;
}

static int32_t RECORD_STORE_CALL group_save(uint32_t handle) {
  CHECK_HANDLE(handle);
  if (!drafting_group || draft_fields != (HAS_CODE | HAS_TEXT)) return OUT_OF_ORDER;
  drafting_group = 0;
  if (find_group(draft_group.code) != 0) return EXISTS;
  int rc = append(&groups, &group_count, &draft_group, sizeof draft_group);
  if (rc == OK) current_group = (uint32_t)group_count;
  return rc;
}

static int32_t RECORD_STORE_CALL group_current_id(uint32_t handle, uint32_t *group) {
  CHECK_HANDLE(handle);
  if (group == NULL || current_group == 0) return NO_GROUP;
  *group = current_group;
  return OK;
}

static int32_t RECORD_STORE_CALL item_lookup(uint32_t handle, uint32_t group,
                                             int32_t number) {
  CHECK_HANDLE(handle);
  drafting_group = drafting_item = 0;
  /* A group of an earlier session (the plug-in keeps its current group) is
     not one of this session's: 0, nothing is to be added to it. */
  if (group == 0 || group > group_count) return OK;
  return has_item(group, number) ? OK : ABSENT;
}

static int32_t RECORD_STORE_CALL item_set_group(uint32_t handle, uint32_t group) {
  CHECK_HANDLE(handle);
  if (group == 0 || group > group_count) return NO_GROUP;
  begin(0);
  draft_item.group = group;
  return OK;
}

static int32_t RECORD_STORE_CALL item_set_number(uint32_t handle, int32_t number) {
  CHECK_HANDLE(handle);
  if (!drafting_item) return OUT_OF_ORDER;
  draft_item.number = number;
  draft_fields |= HAS_NUMBER;
  return OK;
}

static int32_t RECORD_STORE_CALL item_set_text(uint32_t handle, const char *text) {
  CHECK_HANDLE(handle);
  if (!drafting_item) return OUT_OF_ORDER;
  memcpy(draft_item.text, text, RECORD_STORE_TEXT_WIDTH);
  draft_fields |= HAS_TEXT;
  return OK;
}

static int32_t RECORD_STORE_CALL item_set_value(uint32_t handle, int32_t type,
                                                const int32_t *values) {
  CHECK_HANDLE(handle);
  if (!drafting_item) return OUT_OF_ORDER;
  if (values == NULL || record_store_value_fields(type) < 0) return OUT_OF_ORDER;
  draft_item.type = type;
  memcpy(draft_item.values, values, sizeof draft_item.values);
  draft_fields |= HAS_VALUE;
  return OK;
}

static int32_t RECORD_STORE_CALL item_save(uint32_t handle) {
  CHECK_HANDLE(handle);
  if (!drafting_item || draft_fields != (HAS_NUMBER | HAS_TEXT | HAS_VALUE))
    return OUT_OF_ORDER;
  drafting_item = 0;
  if (has_item(draft_item.group, draft_item.number)) return EXISTS;
  return append(&items, &item_count, &draft_item, sizeof draft_item);
}

/* record_store_export(): each of the fourteen functions above by its
   ordinal, each checked against its type in the contract. */
RECORD_STORE_EXPORT RECORD_STORE_DEFINE_LOOKUP(record_store_export)
