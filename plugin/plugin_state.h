/*
** The plug-in's memory.  Everything here is zero when the module is loaded
** and lasts until it is unloaded; update_open() and update_close() reset
** none of it.
*/
#ifndef PLUGIN_STATE_H
#define PLUGIN_STATE_H

#include <stdint.h>

#include "record_store.h"

#define FIELD_BUFFER_SIZE 200

/* The handle that store_open wrote.  Kept after store_close. */
extern uint32_t store_handle;

/* The group that ADD_ITEM lines add to; 0: none yet.  Only ADD_GROUP moves
   it, through group_current_id. */
extern uint32_t current_group;

/* The values of the item being added.  Never cleared: slots that a line does
   not write keep what an earlier item left in them. */
extern int32_t item_values[RECORD_STORE_VALUE_COUNT];

/* The one working array every field is read into.  No read stores more than
   80 characters, so positions 80 and beyond stay zero and a text here always
   meets a zero by position 80. */
extern char field_buffer[FIELD_BUFFER_SIZE];

#endif /* PLUGIN_STATE_H */
