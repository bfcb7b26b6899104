// The group or item that a session has begun and not yet saved.
#pragma once

#include <cstdint>

#include "record_store.h"
#include "record_store_host.h"

namespace record_store {

enum class Begun : uint8_t { nothing, group, item };

struct GroupDraft {
  bool has_code;
  bool has_text;
  char code[RECORD_STORE_CODE_WIDTH];
  char text[RECORD_STORE_TEXT_WIDTH];
};

// The item as the host sees it once saved (record_store_item), so that it
// is shown as it lies, without a copy, and which of its fields were set.
struct ItemDraft : record_store_item {
  bool has_number;
  bool has_text;
  bool has_value;
};

}  // namespace record_store
