/*
** ADD_GROUP "code","text"
**
** Looks the code up; only a code the store does not know yet begins a new
** group, and only then is the text read.  Whichever group the store now holds
** as current becomes ours.  A line that ends after the code leaves the new
** group unsaved and the current group as it was.
*/
#include "commands.h"
#include "field_scanner.h"
#include "plugin_state.h"
#include "store_binding.h"

void add_group(const char *cursor) {
  cursor = read_quoted_padded(cursor, field_buffer, RECORD_STORE_CODE_WIDTH);
  if (cursor == SCAN_NO_FIELD) return;

  if (store.group_lookup(store_handle, field_buffer) != 0) {
    store.group_new(store_handle);
    store.group_set_code(store_handle, field_buffer);
    cursor = read_quoted_padded(cursor, field_buffer, RECORD_STORE_TEXT_WIDTH);
    if (cursor == SCAN_NO_FIELD) return;
    store.group_set_text(store_handle, field_buffer);
    store.group_save(store_handle);
  }
  store.group_current_id(store_handle, &current_group);
}
