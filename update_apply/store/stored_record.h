// Groups and items as the store holds them, seen the way update-apply
// shows them: fields without their trailing pad spaces, and only the values
// that the value type gives a meaning to.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "record_store_host.h"

struct GroupView {
  uint32_t id;
  std::string_view code;
  std::string_view text;
};

struct ItemView {
  int32_t number;
  std::string_view text;
  int32_t type;
  const int32_t *values;
  int value_count;  // how many of values the type uses
};

GroupView view_of(const record_store_group &group);
ItemView view_of(const record_store_item &item);

// A fixed-width field without its trailing spaces.
std::string_view without_padding(const char *field, std::size_t width);

// How many values an item of this type carries, as the contract says
// (record_store_value_fields); 0 for a type outside 1 to 6.
int value_count(int32_t type);

// A value as a number in the dumps' one convention for its type: unsigned
// (0 to 4294967295) for the hexadecimal types, signed for the others.
int64_t value_number(int32_t type, int32_t value);

// A value as scripts write it: 0xXXXXXXXX for the hexadecimal types,
// decimal otherwise.
std::string format_value(int32_t type, int32_t value);

// The item's values, formatted and separated by sep.
std::string format_values(const ItemView &item, const char *sep);
