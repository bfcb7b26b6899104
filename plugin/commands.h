/*
** The two script commands.  Each takes the cursor just after its keyword and
** reads the rest of the line field by field into field_buffer, calling the
** store between the reads.  A line that runs out of fields stops where it
** is; store calls already made for it stand.
*/
#ifndef COMMANDS_H
#define COMMANDS_H

/* ADD_GROUP "code","text" */
void add_group(const char *cursor);

/* ADD_ITEM number,"text",type[,value...]; only called with a current group. */
void add_item(const char *cursor);

#endif /* COMMANDS_H */
