/*
** A record store that fails on request, for the host's handling of store
** errors.  It keeps nothing: lookups always answer "absent" and
** group_current_id names group 1.
**
**   FAILING_STORE_ORDINAL  the operation that fails, by ordinal, answering
**                          RECORD_STORE_EXISTS (store_close: _FAILED)
**   FAILING_STORE_LOG      a file that gets a line for each discard and
**                          close, so a test can see that the host rolled
**                          back
*/
#include <stdio.h>
#include <stdlib.h>

#include "record_store_host.h"

/* Null until the host sets one; answer then reports each operation to it. */
static record_store_tracer tracer;
static void *tracer_context;
/* Successful saves since the library was loaded. Opening, closing and discarding do not reset
   them. */
static int64_t groups_saved, items_saved;

/* Every exported operation gets its result here, so that one variable can make any of them fail.
   The result passed in is the normal one and is replaced when the ordinal matches. */
static int32_t answer(uint32_t handle, uint32_t ordinal, int32_t result) {
  /* Read on each call, so a change to the environment takes effect at the next operation. */
  const char *failing = getenv("FAILING_STORE_ORDINAL");
  if (failing != NULL && (uint32_t)atoi(failing) == ordinal)
    result = ordinal == RECORD_STORE_STORE_CLOSE ? RECORD_STORE_FAILED : RECORD_STORE_EXISTS;
  /* Comes after the replacement, so the tracer sees the same result as the caller. */
  if (tracer != NULL) tracer(tracer_context, handle, ordinal, result);
  return result;
}

/* Appends one line. Without the variable, or when the file cannot be opened, it does nothing, and
   the operation goes on as usual. */
static void log_event(const char *event) {
  const char *path = getenv("FAILING_STORE_LOG");
  if (path == NULL) return;
  /* Opened and closed for each event, so a line is already in the file if the host ends abruptly
     later. */
  FILE *log = fopen(path, "a");
  if (log == NULL) return;
  fprintf(log, "%s\n", event);
  fclose(log);
}

static int32_t store_open(uint32_t *handle) {
  *handle = 3;
  /* The handle is written even when the open is made to fail. */
  return answer(*handle, RECORD_STORE_STORE_OPEN, 0);
}
static int32_t store_close(uint32_t handle) {
  /* Logged before the answer, so a close that is made to fail still leaves its line. */
  log_event("close");
  return answer(handle, RECORD_STORE_STORE_CLOSE, 0);
}
static int32_t group_new(uint32_t h) { return answer(h, RECORD_STORE_GROUP_NEW, 0); }
static int32_t group_lookup(uint32_t h, const char *code) {
  (void)code;
  /* Absent even for a code that was just saved, since the code is not kept. */
  return answer(h, RECORD_STORE_GROUP_LOOKUP, RECORD_STORE_ABSENT);
}
static int32_t group_save(uint32_t h) {
  int32_t result = answer(h, RECORD_STORE_GROUP_SAVE, 0);
  /* A save that was made to fail is not counted. */
  if (result == 0) groups_saved++;
  return result;
}
static int32_t group_current_id(uint32_t h, uint32_t *group) {
  *group = 1;
  return answer(h, RECORD_STORE_GROUP_CURRENT_ID, 0);
}
static int32_t group_set_code(uint32_t h, const char *code) {
  (void)code;
  return answer(h, RECORD_STORE_GROUP_SET_CODE, 0);
}
static int32_t group_set_text(uint32_t h, const char *text) {
  (void)text;
  return answer(h, RECORD_STORE_GROUP_SET_TEXT, 0);
}
static int32_t item_set_group(uint32_t h, uint32_t group) {
  (void)group;
  return answer(h, RECORD_STORE_ITEM_SET_GROUP, 0);
}
static int32_t item_save(uint32_t h) {
  int32_t result = answer(h, RECORD_STORE_ITEM_SAVE, 0);
  /* Counted on success only, as for groups. */
  if (result == 0) items_saved++;
  return result;
}
static int32_t item_set_text(uint32_t h, const char *text) {
  (void)text;
  return answer(h, RECORD_STORE_ITEM_SET_TEXT, 0);
}
static int32_t item_set_value(uint32_t h, int32_t type, const int32_t *v) {
  (void)type;
  (void)v;
  return answer(h, RECORD_STORE_ITEM_SET_VALUE, 0);
}
static int32_t item_lookup(uint32_t h, uint32_t group, int32_t number) {
  (void)group;
  (void)number;
  return answer(h, RECORD_STORE_ITEM_LOOKUP, RECORD_STORE_ABSENT);
}
static int32_t item_set_number(uint32_t h, int32_t number) {
  (void)number;
  return answer(h, RECORD_STORE_ITEM_SET_NUMBER, 0);
}

/* Hands out each operation as a generic function pointer. The caller must cast it back to the
   operation's own signature before calling it, as C leaves a call through a different type
   undefined. An unknown ordinal gives NULL. */
RECORD_STORE_EXPORT record_store_proc record_store_export(uint32_t ordinal) {
  switch (ordinal) {
    case RECORD_STORE_STORE_OPEN:
      return (record_store_proc)store_open;
    case RECORD_STORE_STORE_CLOSE:
      return (record_store_proc)store_close;
    case RECORD_STORE_GROUP_NEW:
      return (record_store_proc)group_new;
    case RECORD_STORE_GROUP_LOOKUP:
      return (record_store_proc)group_lookup;
    case RECORD_STORE_GROUP_SAVE:
      return (record_store_proc)group_save;
    case RECORD_STORE_GROUP_CURRENT_ID:
      return (record_store_proc)group_current_id;
    case RECORD_STORE_GROUP_SET_CODE:
      return (record_store_proc)group_set_code;
    case RECORD_STORE_GROUP_SET_TEXT:
      return (record_store_proc)group_set_text;
    case RECORD_STORE_ITEM_SET_GROUP:
      return (record_store_proc)item_set_group;
    case RECORD_STORE_ITEM_SAVE:
      return (record_store_proc)item_save;
    case RECORD_STORE_ITEM_SET_TEXT:
      return (record_store_proc)item_set_text;
    case RECORD_STORE_ITEM_SET_VALUE:
      return (record_store_proc)item_set_value;
    case RECORD_STORE_ITEM_LOOKUP:
      return (record_store_proc)item_lookup;
    case RECORD_STORE_ITEM_SET_NUMBER:
      return (record_store_proc)item_set_number;
    default:
      return NULL;
  }
}

/* The string is static, so the caller must not free it. */
RECORD_STORE_EXPORT const char *record_store_last_error(void) { return ""; }

/* Replaces function and context together; NULL as the function turns tracing off. The context is
   passed back untouched and must stay valid while the tracer is set. */
RECORD_STORE_EXPORT void record_store_set_tracer(record_store_tracer fn,
                                                 void *context) {
  tracer = fn;
  tracer_context = context;
}

RECORD_STORE_EXPORT int32_t record_store_count(uint32_t handle, int64_t *groups,
                                               int64_t *items) {
  (void)handle;
  /* Either pointer may be NULL when the caller wants only the other count. */
  if (groups != NULL) *groups = groups_saved;
  if (items != NULL) *items = items_saved;
  return 0;
}

/* Leaves its line in the log and succeeds. It does not go through answer, so it cannot be made to
   fail and is not traced, and the save counts stay as they are. */
RECORD_STORE_EXPORT int32_t record_store_discard(uint32_t handle) {
  (void)handle;
  log_event("discard");
  return 0;
}
