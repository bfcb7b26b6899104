// A record store that fails on request, for the host's handling of store
// errors.  It keeps nothing: lookups always answer "absent" and
// group_current_id names group 1.
//
//   FAILING_STORE_ORDINAL  the operation that fails, by ordinal, answering
//                          RECORD_STORE_EXISTS (store_close: _FAILED)
//   FAILING_STORE_LOG      a file that gets a line for each discard and
//                          close, so a test can see that the host rolled
//                          back
#include <cstdio>
#include <cstdlib>

#include "record_store_host.h"
#include "record_store_table.h"

namespace {

constexpr uint32_t kHandle = 3;
constexpr uint32_t kGroup = 1;

record_store_tracer tracer;
void *tracer_context;
int64_t groups_saved, items_saved;

void log_event(const char *event) {
  const char *path = std::getenv("FAILING_STORE_LOG");
  if (path == nullptr) return;
  std::FILE *log = std::fopen(path, "a");
  if (log == nullptr) return;
  std::fprintf(log, "%s\n", event);
  std::fclose(log);
}

// The handle a call is given; store_open's is the one it writes.
uint32_t handle_of(uint32_t handle) { return handle; }
uint32_t handle_of(uint32_t *handle) { return *handle = kHandle; }

// group_current_id writes its group; nothing else writes back.
template <typename Arg>
void write_back(Arg) {}
void write_back(uint32_t *group) { *group = kGroup; }

template <uint32_t Ordinal, typename Handle, typename... Rest>
int32_t answer(Handle given, Rest... rest) {
  uint32_t handle = handle_of(given);
  (write_back(rest), ...);
  if (Ordinal == RECORD_STORE_STORE_CLOSE) log_event("close");
  bool lookup = Ordinal == RECORD_STORE_GROUP_LOOKUP || Ordinal == RECORD_STORE_ITEM_LOOKUP;
  int32_t result = lookup ? RECORD_STORE_ABSENT : 0;
  const char *failing = std::getenv("FAILING_STORE_ORDINAL");
  if (failing != nullptr && static_cast<uint32_t>(std::atoi(failing)) == Ordinal)
    result = Ordinal == RECORD_STORE_STORE_CLOSE ? RECORD_STORE_FAILED : RECORD_STORE_EXISTS;
  if (tracer != nullptr) tracer(tracer_context, handle, Ordinal, result);
  if (result == 0 && Ordinal == RECORD_STORE_GROUP_SAVE) groups_saved++;
  if (result == 0 && Ordinal == RECORD_STORE_ITEM_SAVE) items_saved++;
  return result;
}

#define RECORD_STORE_FORWARD(ordinal, ...) answer<ordinal>(__VA_ARGS__)
RECORD_STORE_DEFINE_FORWARDERS()

}  // namespace

extern "C" {

RECORD_STORE_EXPORT RECORD_STORE_DEFINE_LOOKUP(record_store_export)

RECORD_STORE_EXPORT const char *record_store_last_error(void) { return ""; }

RECORD_STORE_EXPORT void record_store_set_tracer(record_store_tracer fn,
                                                 void *context) {
  tracer = fn;
  tracer_context = context;
}

RECORD_STORE_EXPORT int32_t record_store_count(uint32_t handle, int64_t *groups,
                                               int64_t *items) {
  (void)handle;
  if (groups != nullptr) *groups = groups_saved;
  if (items != nullptr) *items = items_saved;
  return 0;
}

RECORD_STORE_EXPORT int32_t record_store_discard(uint32_t handle) {
  (void)handle;
  log_event("discard");
  return 0;
}

}  // extern "C"
