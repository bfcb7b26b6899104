/*
 * Reads a found record back through the engine and passes it to found_tracer as either a group or
 * an item, the other pointer null. Both reports call the tracer without checking it, so
 * found_records_wanted() has to be true first.
 */
#include "found_records.h"

#include <vector>

#include "tracer.h"

namespace record_store {
namespace {

// Runs one read as a walk's batch would, so the engine brings the session's
// own additions in first.
template <typename Read>
int read_in_snapshot(Session &session, Read read) {
  // With -1 each read is a new walk of one batch, and it is ended even when the read fails.
  int64_t walk = -1;
  int rc = session.engine->in_walk_snapshot(walk, read);
  session.engine->end_walk(walk);
  return rc;
}

}  // namespace

bool found_records_wanted() { return found_tracer.fn != nullptr; }

int report_found_group(Session &session, uint32_t handle, uint32_t id) {
  record_store_group group{};
  bool found = false;
  int rc = read_in_snapshot(session, [&] {
    // next_group looks past the id it is given, so group 7 is asked for as the first after 6;
    // widening first turns id 0 into -1 rather than wrapping.
    return session.engine->next_group(static_cast<int64_t>(id) - 1, group,
                                      found);
  });
  if (rc != kDone) return rc;
  if (found && group.id == id)
    found_tracer.fn(found_tracer.context, handle, &group, nullptr);
  return kDone;
}

int report_found_item(Session &session, uint32_t handle, uint32_t group,
                      int32_t number) {
  std::vector<Visited> read;
  int rc = read_in_snapshot(session, [&] {
    return session.engine->items_numbered(group, &number, 1, read);
  });
  if (rc != kDone) return rc;
  if (!read.empty())
    found_tracer.fn(found_tracer.context, handle, nullptr, &read.front().item);
  return kDone;
}

}  // namespace record_store
