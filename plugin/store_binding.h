/*
** The record store's operations, bound by ordinal through
** record_store_export().
*/
#ifndef STORE_BINDING_H
#define STORE_BINDING_H

#include "record_store.h"

struct store_operations {
  store_open_fn *store_open;
  store_close_fn *store_close;
  group_new_fn *group_new;
  group_lookup_fn *group_lookup;
  group_save_fn *group_save;
  group_current_id_fn *group_current_id;
  group_set_code_fn *group_set_code;
  group_set_text_fn *group_set_text;
  item_set_group_fn *item_set_group;
  item_save_fn *item_save;
  item_set_text_fn *item_set_text;
  item_set_value_fn *item_set_value;
  item_lookup_fn *item_lookup;
  item_set_number_fn *item_set_number;
};

extern struct store_operations store;

/* 1 once every operation is bound.  While it is 0 no operation is called. */
extern int store_bound;

/* Looks up all fourteen operations; sets and returns store_bound. */
int bind_store(void);

#endif /* STORE_BINDING_H */
