/*
** The record store's operations, bound by ordinal through
** record_store_export().
*/
#ifndef STORE_BINDING_H
#define STORE_BINDING_H

#include "record_store.h"

extern struct record_store_operations store;

/* 1 once every operation is bound.  While it is 0 no operation is called. */
extern int store_bound;

/* Looks up all fourteen operations; sets and returns store_bound. */
int bind_store(void);

#endif /* STORE_BINDING_H */
