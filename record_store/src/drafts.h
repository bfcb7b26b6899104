// The group or item that a session has begun and not yet saved.
#pragma once

#include <cstdint>

#include "record_store.h"

namespace record_store {

enum class Begun : uint8_t { nothing, group, item };

struct GroupDraft {
  bool has_code;
  bool has_text;
  char code[RECORD_STORE_CODE_WIDTH];
  char text[RECORD_STORE_TEXT_WIDTH];
};

struct ItemDraft {
  uint32_t group;
  bool has_number;
  bool has_text;
  bool has_value;
  int32_t number;
  int32_t type;
  int32_t values[RECORD_STORE_VALUE_COUNT];
  char text[RECORD_STORE_TEXT_WIDTH];
};

}  // namespace record_store
