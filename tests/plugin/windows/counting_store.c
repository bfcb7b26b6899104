/*
** A record store that only counts the calls it gets, for the tests of where
** the plug-in finds its store.  Built twice: as counting_store.dll with every
** ordinal, and as lacking_store.dll without one; a test copies either beside
** the plug-in as record_store.dll.
*/
#include "record_store_table.h"

static int32_t calls;

/* How many operations were called, by name for the tests. */
__declspec(dllexport) int32_t counting_store_calls(void) { return calls; }

static int32_t counted(uint32_t ordinal, ...) {
  (void)ordinal;
  calls++;
  return 0;
}

#define RECORD_STORE_FORWARD(ordinal, ...) counted(ordinal, __VA_ARGS__)
RECORD_STORE_DEFINE_FORWARDERS()
