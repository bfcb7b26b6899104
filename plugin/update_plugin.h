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

/* The calling convention of the three entry points: the home platform's
   __stdcall on 32-bit Windows, the platform's own elsewhere. */
#if defined(_WIN32) && !defined(UPDATE_PLUGIN_CALL)
#define UPDATE_PLUGIN_CALL __stdcall
#elif !defined(UPDATE_PLUGIN_CALL)
#define UPDATE_PLUGIN_CALL
#endif

/* Exports the entry points while the plug-in itself is built
   (UPDATE_PLUGIN_BUILD); to a host they are plain declarations. */
#if !defined(UPDATE_PLUGIN_BUILD)
#define UPDATE_PLUGIN_EXPORT
#elif defined(_WIN32)
#define UPDATE_PLUGIN_EXPORT __declspec(dllexport)
#elif defined(__GNUC__)
#define UPDATE_PLUGIN_EXPORT __attribute__((visibility("default")))
#else
#define UPDATE_PLUGIN_EXPORT
#endif

/* Opens the record store.  context is the host's and is not used.
   Returns 1 when the store opened, 0 when it did not (or when the store
   library lacks one of the operations the plug-in needs). */
UPDATE_PLUGIN_EXPORT int32_t UPDATE_PLUGIN_CALL update_open(int32_t context);

/* Applies one zero-terminated script line, which may end in "\r\n".  The
   line is only read, and only during the call.  Always returns 1. */
UPDATE_PLUGIN_EXPORT int32_t UPDATE_PLUGIN_CALL update_run(const char *line);

/* Closes the record store.  Always returns 1. */
UPDATE_PLUGIN_EXPORT int32_t UPDATE_PLUGIN_CALL update_close(void);

/* The entry points' types, for a host that looks them up by name. */
typedef int32_t UPDATE_PLUGIN_CALL update_open_fn(int32_t context);
typedef int32_t UPDATE_PLUGIN_CALL update_run_fn(const char *line);
typedef int32_t UPDATE_PLUGIN_CALL update_close_fn(void);

#ifdef __cplusplus
}
#endif

#endif /* UPDATE_PLUGIN_H */
