/*
 * Turns the store's fixed-width records into views, and their values into numbers and text. The
 * views copy nothing: they point at the record's own storage, which must outlive them.
 */
#include "stored_record.h"

#include <algorithm>
#include <cstdio>

std::string_view without_padding(const char *field, std::size_t width) {
  while (width > 0 && field[width - 1] == ' ') width--;
  return {field, width};
}

GroupView view_of(const record_store_group &group) {
  return {group.id, without_padding(group.code, RECORD_STORE_CODE_WIDTH),
          without_padding(group.text, RECORD_STORE_TEXT_WIDTH)};
}

ItemView view_of(const record_store_item &item) {
  return {item.number, without_padding(item.text, RECORD_STORE_TEXT_WIDTH),
          item.type, item.values, value_count(item.type)};
}

int value_count(int32_t type) {
  // A negative field count becomes 0, so the loop in format_values does not run.
  return std::max(record_store_value_fields(type), 0);
}

int64_t value_number(int32_t type, int32_t value) {
  // The cast keeps the top bit from acting as a sign: -1 gives 4294967295 for a hexadecimal type.
  if (record_store_values_are_hex(type)) return static_cast<uint32_t>(value);
  return value;
}

std::string format_value(int32_t type, int32_t value) {
  char text[16];
  if (record_store_values_are_hex(type))
    std::snprintf(text, sizeof text, "0x%08X", static_cast<uint32_t>(value));
  else
    std::snprintf(text, sizeof text, "%d", value);
  return text;
}

std::string format_values(const ItemView &item, const char *sep) {
  std::string text;
  for (int i = 0; i < item.value_count; i++) {
    if (i > 0) text += sep;
    text += format_value(item.type, item.values[i]);
  }
  return text;
}
