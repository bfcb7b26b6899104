/*
 * Binds the store's operations into one shared table and remembers the outcome.
 */
#include "store_binding.h"

struct record_store_operations store;
int store_bound;

int bind_store(void) {
  store_bound = record_store_bind(&store, record_store_export);
  return store_bound;
}
