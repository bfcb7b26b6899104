#include "store_binding.h"

#include <stddef.h>

struct store_operations store;
int store_bound;

static record_store_proc bind(uint32_t ordinal, int *complete) {
  record_store_proc proc = record_store_export(ordinal);
  if (proc == NULL) *complete = 0;
  return proc;
}

/* Casting between function pointer types is how ordinal lookup works: the
   contract fixes each operation's real type. */
#define BIND(field, ordinal, type) \
  store.field = (type *)bind(ordinal, &complete)

int bind_store(void) {
  int complete = 1;
  BIND(store_open, STORE_OPEN, store_open_fn);
  BIND(store_close, STORE_CLOSE, store_close_fn);
  BIND(group_new, GROUP_NEW, group_new_fn);
  BIND(group_lookup, GROUP_LOOKUP, group_lookup_fn);
  BIND(group_save, GROUP_SAVE, group_save_fn);
  BIND(group_current_id, GROUP_CURRENT_ID, group_current_id_fn);
  BIND(group_set_code, GROUP_SET_CODE, group_set_code_fn);
  BIND(group_set_text, GROUP_SET_TEXT, group_set_text_fn);
  BIND(item_set_group, ITEM_SET_GROUP, item_set_group_fn);
  BIND(item_save, ITEM_SAVE, item_save_fn);
  BIND(item_set_text, ITEM_SET_TEXT, item_set_text_fn);
  BIND(item_set_value, ITEM_SET_VALUE, item_set_value_fn);
  BIND(item_lookup, ITEM_LOOKUP, item_lookup_fn);
  BIND(item_set_number, ITEM_SET_NUMBER, item_set_number_fn);
  store_bound = complete;
  return complete;
}
