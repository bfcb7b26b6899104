/*
** A record store written outside this tree, against the installed contract
** alone: it keeps nothing, answers "absent" to every lookup and names
** group 1 as current.
*/
#include <stdarg.h>

#include "record_store_table.h"

static int32_t answer(uint32_t ordinal, ...) {
  va_list args;
  va_start(args, ordinal);
  if (ordinal == RECORD_STORE_STORE_OPEN) *va_arg(args, uint32_t *) = 1;
  if (ordinal == RECORD_STORE_GROUP_CURRENT_ID) {
    (void)va_arg(args, uint32_t);
    *va_arg(args, uint32_t *) = 1;
  }
  va_end(args);
  return ordinal == RECORD_STORE_GROUP_LOOKUP || ordinal == RECORD_STORE_ITEM_LOOKUP;
}

#define RECORD_STORE_FORWARD(ordinal, ...) answer(ordinal, __VA_ARGS__)
RECORD_STORE_DEFINE_FORWARDERS()

RECORD_STORE_EXPORT RECORD_STORE_DEFINE_LOOKUP(record_store_export)
