/*
 * Turns ordinals and result codes into text for messages, falling back to the bare number when
 * there is no name for it.
 */
#include "store_names.h"

#include "record_store_host.h"

// The contract's own table supplies the names; an ordinal it does not know, such as 99, would read
// "operation 99".
std::string store_operation_name(uint32_t ordinal) {
  const char *name = record_store_operation_name(ordinal);
  return name != nullptr ? name : "operation " + std::to_string(ordinal);
}

std::string store_result_text(int32_t result) {
  // Stays null for a result without a case below, which then gets no name in brackets.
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
    case RECORD_STORE_NOT_DURABLE:
      name = "RECORD_STORE_NOT_DURABLE";
      break;
    case RECORD_STORE_OUTCOME_UNKNOWN:
      name = "RECORD_STORE_OUTCOME_UNKNOWN";
      break;
    case RECORD_STORE_OVERTAKEN:
      name = "RECORD_STORE_OVERTAKEN";
      break;
  }
  // The number comes first in either form, so a message keeps it even when the name is known.
  std::string text = std::to_string(result);
  if (name != nullptr) text += std::string(" (") + name + ")";
  return text;
}
