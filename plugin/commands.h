/*
** The two script commands.  Each takes the line's fields (line_fields.h) as
** it comes to them and copies them one by one into field_buffer, calling
** the store between the copies.  A line that runs out of fields stops where it
** is; store calls already made for it stand.
*/
#ifndef COMMANDS_H
#define COMMANDS_H

#include "line_fields.h"

/* ADD_GROUP "code","text" */
void add_group(struct line_fields *line);

/* ADD_ITEM number,"text",type[,value...]; only called with a current group. */
void add_item(struct line_fields *line);

#endif /* COMMANDS_H */
