/*
** ADD_GROUP "code","text"
**
** Looks the code up; only a code the store does not know yet begins a new
** group, and only then is the text read.  Whichever group the store now holds
** as current becomes ours.  A line that ends after the code leaves the new
** group unsaved and the current group as it was.
*/
#include "commands.h"
#include "line_fields.h"
#include "plugin_state.h"
#include "store_binding.h"

enum { CODE, TEXT };

void add_group(struct line_fields *line) {
  const struct scan_field *code = line_field(line, CODE);
  if (code == NULL) return;
  copy_quoted_padded(code, field_buffer, RECORD_STORE_CODE_WIDTH);

  if (store.group_lookup(store_handle, field_buffer) != 0) {
    store.group_new(store_handle);
    store.group_set_code(store_handle, field_buffer);
    const struct scan_field *text = line_field(line, TEXT);
    if (text == NULL) return;
    copy_quoted_padded(text, field_buffer, RECORD_STORE_TEXT_WIDTH);
    store.group_set_text(store_handle, field_buffer);
    store.group_save(store_handle);
  }
  store.group_current_id(store_handle, &current_group);
}
