/*
** The update script plug-in.
**
** A host loads libupdate_plugin.so and drives it through three functions:
** update_open() once, update_run() once for each line of an update script,
** update_close() once.  Lines are applied to the record store library that
** the plug-in is linked with (librecord_store.so, found next to the plug-in
** or earlier on the library path):
**
**   ADD_GROUP "code","text"
**       adds the group unless one with this code exists; either way it
**       becomes the current group.
**   ADD_ITEM number,"text",type[,value...]
**       adds the numbered item to the current group unless the store already
**       has it.
**
** Keywords match in any letter case; every other line is ignored.  Nothing
** is ever changed or removed.  The plug-in writes no messages: a line that
** cannot be applied is dropped where it fails.
**
** One caller, one thread, one call at a time.
*/
#ifndef UPDATE_PLUGIN_H
#define UPDATE_PLUGIN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define UPDATE_PLUGIN_EXPORT __attribute__((visibility("default")))

/* Opens the record store.  context is the host's and is not used.
   Returns 1 when the store opened, 0 when it did not (or when the store
   library lacks one of the operations the plug-in needs). */
UPDATE_PLUGIN_EXPORT int32_t update_open(int32_t context);

/* Applies one zero-terminated script line, which may end in "\r\n".  The
   line is only read, and only during the call.  Always returns 1. */
UPDATE_PLUGIN_EXPORT int32_t update_run(const char *line);

/* Closes the record store.  Always returns 1. */
UPDATE_PLUGIN_EXPORT int32_t update_close(void);

#ifdef __cplusplus
}
#endif

#endif /* UPDATE_PLUGIN_H */
