// Names of the store's operations and results, for messages.
#pragma once

#include <cstdint>
#include <string>

// "item_save" for RECORD_STORE_ITEM_SAVE; "operation N" outside the contract.
std::string store_operation_name(uint32_t ordinal);

// "-5 (RECORD_STORE_EXISTS)" for a result our store defines, else the
// number alone.
std::string store_result_text(int32_t result);
