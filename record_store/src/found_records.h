// Showing the host the record a lookup found, when it asked to see each
// (record_store_set_found_tracer).
#pragma once

#include <cstdint>

#include "session.h"

namespace record_store {

// Whether the host asked to see found records.
bool found_records_wanted();

// Reads the group or the item a lookup found and shows it to the host; an
// engine result (kDone, or the failure of the read).
int report_found_group(Session &session, uint32_t handle, uint32_t id);
int report_found_item(Session &session, uint32_t handle, uint32_t group,
                      int32_t number);

}  // namespace record_store
