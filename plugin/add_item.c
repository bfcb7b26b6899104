/*
** ADD_ITEM number,"text",type[,value...]
**
** Only a number that the store lets through (item_lookup non-zero) begins an
** item; then its fields go to the store one by one and, if the line carries
** a value type from 1 to 6, the item is saved.  The value type says how many
** value fields follow (record_store_value_fields(): none, one or up to
** three), read into slots 0, 1 and 2 in order; types 3 and 4 read them as
** hexadecimal, the others as decimal.
**
** A value that is missing or does not convert leaves its slot as an earlier
** item left it and ends the reading, and the item is still saved.  Fields
** beyond those the type needs are never read.
*/
#include "commands.h"
#include "line_fields.h"
#include "number_field.h"
#include "plugin_state.h"
#include "store_binding.h"

#define NUMBER_CAPACITY RECORD_STORE_NUMBER_FIELD_WIDTH
#define TYPE_CAPACITY RECORD_STORE_TYPE_FIELD_WIDTH
#define VALUE_CAPACITY RECORD_STORE_VALUE_FIELD_WIDTH

typedef size_t converter(const char *s, size_t len, int32_t *value);

/*
** Copies one plain numeric field into field_buffer with the given capacity
** and converts it into *value; returns whether it did, writing *value only
** then.  A field the line does not have (null) converts to nothing.
**
** The conversion sees exactly the characters the field stored: a field that
** fills its capacity has no terminator, and the bytes behind it in
** field_buffer are an earlier field's.  A field longer than its capacity
** whose number runs right up to the cut does not convert, since the digits
** passed over would have made it another number ("12345678901" is not
** 1234567890); one whose number ended before the cut keeps its value.
*/
static int read_number(const struct scan_field *field, size_t capacity,
                       converter *convert, int32_t *value) {
  if (field == NULL) return 0;
  size_t taken = copy_plain(field, field_buffer, capacity);
  size_t stored = taken < capacity ? taken : capacity;
  int32_t number;
  size_t used = convert(field_buffer, stored, &number);
  if (used == 0 || (used == stored && taken > capacity)) return 0;
  *value = number;
  return 1;
}

enum { NUMBER, TEXT, TYPE, VALUES };

/* Reads the values that the type calls for into item_values, in order; the
   first that is missing or does not convert ends the reading.  Returns 0
   for a type outside 1 to 6. */
static int read_values(struct line_fields *line, int32_t type) {
  int fields = record_store_value_fields(type);
  converter *convert = record_store_values_are_hex(type) ? convert_hex : convert_decimal;
  for (int slot = 0; slot < fields; slot++)
    if (!read_number(line_field(line, VALUES + slot), VALUE_CAPACITY, convert,
                     &item_values[slot]))
      break;
  return fields >= 0;
}

void add_item(struct line_fields *line) {
  int32_t number, type;

  if (!read_number(line_field(line, NUMBER), NUMBER_CAPACITY, convert_decimal,
                   &number))
    return;
  if (store.item_lookup(store_handle, current_group, number) == 0) return;
  store.item_set_group(store_handle, current_group);
  store.item_set_number(store_handle, number);

  const struct scan_field *text = line_field(line, TEXT);
  if (text == NULL) return;
  copy_quoted_padded(text, field_buffer, RECORD_STORE_TEXT_WIDTH);
  store.item_set_text(store_handle, field_buffer);

  if (!read_number(line_field(line, TYPE), TYPE_CAPACITY, convert_decimal,
                   &type) ||
      !read_values(line, type))
    return;

  store.item_set_value(store_handle, type, item_values);
  store.item_save(store_handle);
}
