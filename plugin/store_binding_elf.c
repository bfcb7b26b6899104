/*
** Binding on ELF platforms: the loader has bound librecord_store.so, whose
** record_store_export() finds each operation by ordinal.
*/
#include "store_binding.h"

int bind_store(struct record_store_operations *ops) {
  return record_store_bind(ops, record_store_export);
}
