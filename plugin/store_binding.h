/*
** The record store's operations, bound by ordinal.  How a store is found
** and looked into is the platform's: store_binding_elf.c on ELF platforms,
** store_binding_windows.c on Windows.
*/
#ifndef STORE_BINDING_H
#define STORE_BINDING_H

#include "record_store.h"

extern struct record_store_operations store;

/* 1 once every operation is bound.  While it is 0 no operation is called. */
extern int store_bound;

/* Finds the store and binds all fourteen operations into *ops.  Returns 1
   when all were found; otherwise 0, with every operation null. */
int bind_store(struct record_store_operations *ops);

#endif /* STORE_BINDING_H */
