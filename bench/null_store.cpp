// A record store that keeps nothing, for measuring the plug-in alone.
//
// Every lookup answers "absent", so the plug-in makes the full call sequence
// of an addition for every line: group_lookup, group_new, the setters,
// group_save and group_current_id for a group; item_lookup, the setters and
// item_save for an item.  Every call returns at once.
#include "record_store_table.h"

namespace {

// store_open's handle and group_current_id's group alike.
constexpr uint32_t kWrittenBack = 1;

template <typename Arg>
void write_back(Arg) {}
void write_back(uint32_t *out) { *out = kWrittenBack; }

template <uint32_t Ordinal, typename... Args>
int32_t answer(Args... args) {
  (write_back(args), ...);
  return Ordinal == RECORD_STORE_GROUP_LOOKUP || Ordinal == RECORD_STORE_ITEM_LOOKUP;
}

#define RECORD_STORE_FORWARD(ordinal, ...) answer<ordinal>(__VA_ARGS__)
RECORD_STORE_DEFINE_FORWARDERS()

}  // namespace

extern "C" RECORD_STORE_EXPORT RECORD_STORE_DEFINE_LOOKUP(record_store_export)
