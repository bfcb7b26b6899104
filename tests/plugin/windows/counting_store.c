/*
** A record store that only counts the calls it gets, for the tests of where
** the plug-in finds its store.  Built twice: as counting_store.dll with every
** ordinal, and as lacking_store.dll without one; a test copies either beside
** the plug-in as record_store.dll.
*/
#include "record_store.h"

static int32_t calls;

/* How many operations were called, by name for the tests. */
__declspec(dllexport) int32_t counting_store_calls(void) { return calls; }

#pragma GCC diagnostic ignored "-Wunused-parameter"
#define COUNTED_OPERATION_(ordinal, E, name, params, args) \
  int32_t RECORD_STORE_CALL name params {                  \
    calls++;                                               \
    return 0;                                              \
  }
RECORD_STORE_OPERATIONS(COUNTED_OPERATION_)
