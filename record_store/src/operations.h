// The fourteen operations as this store implements them, before tracing.
// Their types are the contract's; record_store_export() hands them out.
#pragma once

#include "record_store.h"

namespace record_store {

store_open_fn store_open;
store_close_fn store_close;
group_new_fn group_new;
group_lookup_fn group_lookup;
group_save_fn group_save;
group_current_id_fn group_current_id;
group_set_code_fn group_set_code;
group_set_text_fn group_set_text;
item_set_group_fn item_set_group;
item_save_fn item_save;
item_set_text_fn item_set_text;
item_set_value_fn item_set_value;
item_lookup_fn item_lookup;
item_set_number_fn item_set_number;

}  // namespace record_store
