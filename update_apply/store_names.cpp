/*
 * Turns operation ordinals and result codes into text, and lists the ordinals in one array. Both
 * functions take any number: one without a name comes back as digits, so callers need not check it
 * first. Nothing here keeps state between calls.
 */
#include "store_names.h"

#include "record_store_host.h"

// The size is fixed: an entry too many does not compile, but one too few leaves a 0 at the end. A
// new operation needs the size, an entry here and a case in store_operation_name.
const uint32_t kStoreOrdinals[14] = {
    STORE_OPEN,     STORE_CLOSE,      GROUP_NEW,      GROUP_LOOKUP,
    GROUP_SAVE,     GROUP_CURRENT_ID, GROUP_SET_CODE, GROUP_SET_TEXT,
    ITEM_SET_GROUP, ITEM_SAVE,        ITEM_SET_TEXT,  ITEM_SET_VALUE,
    ITEM_LOOKUP,    ITEM_SET_NUMBER};

std::string store_operation_name(uint32_t ordinal) {
  switch (ordinal) {
    case STORE_OPEN:
      return "store_open";
    case STORE_CLOSE:
      return "store_close";
    case GROUP_NEW:
      return "group_new";
    case GROUP_LOOKUP:
      return "group_lookup";
    case GROUP_SAVE:
      return "group_save";
    case GROUP_CURRENT_ID:
      return "group_current_id";
    case GROUP_SET_CODE:
      return "group_set_code";
    case GROUP_SET_TEXT:
      return "group_set_text";
    case ITEM_SET_GROUP:
      return "item_set_group";
    case ITEM_SAVE:
      return "item_save";
    case ITEM_SET_TEXT:
      return "item_set_text";
    case ITEM_SET_VALUE:
      return "item_set_value";
    case ITEM_LOOKUP:
      return "item_lookup";
    case ITEM_SET_NUMBER:
      return "item_set_number";
  }
  return "operation " + std::to_string(ordinal);
}

std::string store_result_text(int32_t result) {
  // Stays null when no case matches, which tells the end of the function to give the number alone.
  const char *name = nullptr;
  switch (result) {
    case RECORD_STORE_BAD_HANDLE:
      name = "RECORD_STORE_BAD_HANDLE";
      break;
    case RECORD_STORE_OUT_OF_ORDER:
      name = "RECORD_STORE_OUT_OF_ORDER";
      break;
    case RECORD_STORE_NO_GROUP:
      name = "RECORD_STORE_NO_GROUP";
      break;
    case RECORD_STORE_BAD_ARGUMENT:
      name = "RECORD_STORE_BAD_ARGUMENT";
      break;
    case RECORD_STORE_EXISTS:
      name = "RECORD_STORE_EXISTS";
      break;
    case RECORD_STORE_READ_ONLY:
      name = "RECORD_STORE_READ_ONLY";
      break;
    case RECORD_STORE_FAILED:
      name = "RECORD_STORE_FAILED";
      break;
  }
  std::string text = std::to_string(result);
  // For RECORD_STORE_EXISTS the text is its number followed by " (RECORD_STORE_EXISTS)".
  if (name != nullptr) text += std::string(" (") + name + ")";
  return text;
}
