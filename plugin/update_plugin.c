/*
** Entry points, module state and keyword dispatch.
*/
#include "update_plugin.h"

#include <stddef.h>

#include "commands.h"
#include "field_scanner.h"
#include "line_fields.h"
#include "plugin_state.h"
#include "keyword_reader.h"
#include "store_binding.h"

struct record_store_operations store;
int store_bound;
uint32_t store_handle;
uint32_t current_group;
int32_t item_values[RECORD_STORE_VALUE_COUNT];
char field_buffer[FIELD_BUFFER_SIZE];

int32_t UPDATE_PLUGIN_CALL update_open(int32_t context) {
  (void)context;
  store_bound = bind_store(&store);
  /* With an operation missing the whole table is null, so store_open must not be called. */
  if (!store_bound) return 0;
  /* store_open reports success as 0, while the host expects 1. */
  return store.store_open(&store_handle) == 0;
}

int32_t UPDATE_PLUGIN_CALL update_run(const char *line) {
  if (!store_bound) return 1;
  struct line_fields fields;
  scan_line(line, &fields);
  if (fields.more == SCAN_NO_FIELD) return 1; /* a null line */
  /* The keyword is copied like every field, since what it leaves in
     field_buffer is behind the fields that follow. */
  copy_plain(&fields.word, field_buffer, SCRIPT_KEYWORD_CAPACITY);
  if (fields.keyword == SCRIPT_KEYWORD_ADD_GROUP)
    add_group(&fields);
  else if (current_group != 0 && fields.keyword == SCRIPT_KEYWORD_ADD_ITEM)
    add_item(&fields);
  return 1;
}

int32_t UPDATE_PLUGIN_CALL update_close(void) {
  if (store_bound) store.store_close(store_handle);
  return 1;
}
