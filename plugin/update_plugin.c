/*
** Entry points, module state and keyword dispatch.
*/
#include "update_plugin.h"

#include <stddef.h>

#include "commands.h"
#include "field_scanner.h"
#include "plugin_state.h"
#include "store_binding.h"

#define KEYWORD_CAPACITY 20

uint32_t store_handle;
uint32_t current_group;
int32_t item_values[RECORD_STORE_VALUE_COUNT];
char field_buffer[FIELD_BUFFER_SIZE];

static char ascii_upper(char c) {
  return (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c;
}

/* Whether the keyword in field_buffer is name, in any letter case.  A
   keyword of KEYWORD_CAPACITY characters or more is unterminated, and so
   longer than any name: it matches nothing. */
static int keyword_is(const char *name) {
  size_t i = 0;
  for (; name[i] != '\0'; i++)
    if (ascii_upper(field_buffer[i]) != name[i]) return 0;
  return field_buffer[i] == '\0';
}

int32_t update_open(int32_t context) {
  (void)context;
  if (!bind_store()) return 0;
  return store.store_open(&store_handle) == 0;
}

int32_t update_run(const char *line) {
  if (!store_bound) return 1;
  const char *cursor = read_token(line, field_buffer, KEYWORD_CAPACITY);
  if (cursor == SCAN_NO_FIELD) return 1;
  if (keyword_is("ADD_GROUP"))
    add_group(cursor);
  else if (current_group != 0 && keyword_is("ADD_ITEM"))
    add_item(cursor);
  return 1;
}

int32_t update_close(void) {
  if (store_bound) store.store_close(store_handle);
  return 1;
}
