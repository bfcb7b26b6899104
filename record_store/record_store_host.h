/*
** What our record store offers a host beyond the fourteen operations.
**
** The plug-in can only tell its host "opened" or "not opened", and nothing at
** all about what a line did.  A host that wants more asks the store itself
** through the functions below.  They are exported by name from
** librecord_store.so next to record_store_export(), and from record_store.dll
** at the ordinals of RECORD_STORE_HOST_FUNCTIONS; a host looks them up with
** dlsym() or GetProcAddress() and does without them when the store in use
** lacks them, so that any store built to the contract still works.
**
** Settings, read by store_open from the environment:
**   RECORD_STORE       the store: a postgresql:// or postgres:// URI, or a
**                      libpq key=value connection string, names a database
**                      on a PostgreSQL server (libpq's own settings,
**                      PGPASSFILE, PGPASSWORD, sslmode, service files, apply
**                      as usual); anything else is a SQLite database file.
**                      Unset or empty: records.db in the current directory.
**   RECORD_STORE_WAIT  how long, in milliseconds, store_open waits for another
**                      process's session on the same file to end; default
**                      RECORD_STORE_DEFAULT_WAIT_MS, 0 for not at all.  A value that is not a whole
**                      number of milliseconds makes store_open fail.  The
**                      same bound applies to every later wait for the file,
**                      e.g. a commit waiting for a reader to finish a read.
**                      On a server it bounds the wait for the store's lock.
**
** Sessions.  store_open begins a session that holds the file's write lock
** (on a server: a transaction-scoped advisory lock of the store's schema)
** until store_close, so sessions of different processes on one store run
** one after the other, never interleaved.  What a session adds is stored all at
** once and durably when store_close commits; a session that ends any other
** way (the process dies, store_close after record_store_discard, a failure
** of the database) leaves the file as it was.  When the commit itself
** reports an error, store_close looks in the file to learn whether the
** session is there, and answers RECORD_STORE_NOT_DURABLE (it is),
** RECORD_STORE_FAILED (it is not) or RECORD_STORE_OUTCOME_UNKNOWN.  A
** session that fails on a store it created takes the file away again.
**
** Files.  A store is recognised by its mark, and then only when its schema
** is exactly the one this library makes for its version: a changed or
** added table is refused, named, and left alone.  An added trigger, view or
** index cannot harm a read, so a reader opens such a store, with a warning
** in record_store_last_error() naming each and the statement that removes
** it; a writer refuses it, saying the same.  The
** journal of a session cut off in its commit is played back only when it
** was made for this store, in the state the file is in; any other (one
** copied from another store, or from an earlier state of this one) is
** refused, named, and nothing is written.  A process may have up to 16
** handles open at a time, readers included, but only one session per file:
** a second store_open on a file that the process has a session on fails at
** once (readers of that file are fine).
** Calls on one handle must not overlap; different handles may be used from
** different threads.
**
** Results.  Beyond what record_store.h fixes, the fourteen operations and
** the functions below answer with the RECORD_STORE_* values that follow.  A
** call that is refused changes nothing.
*/
#ifndef RECORD_STORE_HOST_H
#define RECORD_STORE_HOST_H

#include <stdint.h>

#include "record_store.h"

#ifdef __cplusplus
extern "C" {
#endif

#define RECORD_STORE_DEFAULT_WAIT_MS 30000

#define RECORD_STORE_OK 0
/* group_lookup, item_lookup: nothing has this code or number. */
#define RECORD_STORE_ABSENT 1
/* The handle is not open (never was, or was closed). */
#define RECORD_STORE_BAD_HANDLE (-1)
/* Out of order: a set or save with nothing begun that it belongs to, or a
   save before every field is set. */
#define RECORD_STORE_OUT_OF_ORDER (-2)
/* The group does not exist, or group_current_id with no current group. */
#define RECORD_STORE_NO_GROUP (-3)
/* A null pointer, or a value type outside 1 to 6. */
#define RECORD_STORE_BAD_ARGUMENT (-4)
/* A save of a code or item number that the store holds already. */
#define RECORD_STORE_EXISTS (-5)
/* An operation that changes the store, on a handle opened for reading. */
#define RECORD_STORE_READ_ONLY (-6)
/* The open failed, or the database failed during the session, which is
   then lost: every later call but store_close is refused this way, and
   store_close stores nothing.  record_store_last_error() says why. */
#define RECORD_STORE_FAILED (-7)
/* store_close: the session is stored, but the system reported an error
   while making it durable, so it may not survive a crash of the system.
   record_store_last_error() says which. */
#define RECORD_STORE_NOT_DURABLE (-8)
/* store_close: the commit reported an error, and the store could not find
   out whether the session is in the file; the next session or reader will
   see one or the other, never a part. */
#define RECORD_STORE_OUTCOME_UNKNOWN (-9)
/* record_store_visit: another process committed while the walk was under
   way, so what the visitors were shown is not one state of the store.  The
   handle is unharmed: walk again to see the new state. */
#define RECORD_STORE_OVERTAKEN (-10)

/*
** Sequences.  group_new begins a group and item_set_group an item; the other
** sets fill in the begun record and its save stores it.  Beginning anything,
** and either lookup, forgets a record that was begun and never saved.
** item_lookup in a group that does not exist answers RECORD_STORE_NO_GROUP.
*/

/*
** Why the most recent failure in this thread happened, in words for a user:
** "STORE: reason", where every password of a server's name shows as "***".  Set when store_open or record_store_open_reader() fails,
** when the database fails during a session, and when store_close cannot
** store the session.  Empty after a successful open, but for a reader
** opened with a warning (see Files above): then it holds the warning.  The text stays valid
** until the next call into the store from this thread.
*/
RECORD_STORE_EXPORT const char *record_store_last_error(void);

/*
** Called after each of the fourteen operations returns, with the handle it
** was given (for store_open: the handle it wrote, or 0), its ordinal and its
** result.  A null fn stops tracing.  One tracer per process; set it while no
** operation is running.
*/
typedef void (*record_store_tracer)(void *context, uint32_t handle,
                                    uint32_t ordinal, int32_t result);
RECORD_STORE_EXPORT void record_store_set_tracer(record_store_tracer fn,
                                                 void *context);

/* A group or an item as the store holds it.  Bytes are as received. */
typedef struct record_store_group {
  /* As group_current_id gives it: 1, 2, 3 ... in the order groups were
     added, and never changed. */
  uint32_t id;
  char code[RECORD_STORE_CODE_WIDTH];
  char text[RECORD_STORE_TEXT_WIDTH];
} record_store_group;

typedef struct record_store_item {
  uint32_t group;
  int32_t number;
  char text[RECORD_STORE_TEXT_WIDTH];
  int32_t type;
  /* Only the values that the type gives a meaning to are kept: none for
     types 1 and 2, values[0] for 3, 4 and 5, all three for 6.  The rest
     read as 0. */
  int32_t values[RECORD_STORE_VALUE_COUNT];
} record_store_item;

/*
** Called each time item_save stores an item, with the session's handle and
** the item as the store keeps it, before item_save returns: a host learns
** what a line stored without reading it back.  A null fn stops it.  One per
** process; set it while no operation is running.
*/
typedef void (*record_store_saved_item_tracer)(void *context, uint32_t handle,
                                               const record_store_item *item);
RECORD_STORE_EXPORT void record_store_set_saved_item_tracer(
    record_store_saved_item_tracer fn, void *context);

/*
** Called each time group_lookup or item_lookup finds what it looks for, with
** the session's handle and the record as the store holds it, before the
** lookup returns: the group for group_lookup (item null), the item for
** item_lookup (group null).  A host learns what a line's record holds
** without a walk.  Showing it costs a read that the lookup alone does not
** make, so a host sets this only while it wants the records; a read that
** fails fails the session as any read does.  A null fn stops it.  One per
** process; set it while no operation is running.
*/
typedef void (*record_store_found_tracer)(void *context, uint32_t handle,
                                          const record_store_group *group,
                                          const record_store_item *item);
RECORD_STORE_EXPORT void record_store_set_found_tracer(
    record_store_found_tracer fn, void *context);

/*
** How many groups and items the session with this handle sees, its own
** additions included.  Either pointer may be null.  0: counted.
*/
RECORD_STORE_EXPORT int32_t record_store_count(uint32_t handle,
                                               int64_t *groups,
                                               int64_t *items);

/*
** How many groups and items the session with this handle has added so far,
** without reading the store: none for a reader.  Either pointer may be
** null.  0: counted.
*/
RECORD_STORE_EXPORT int32_t record_store_count_added(uint32_t handle,
                                                     int64_t *groups,
                                                     int64_t *items);

/*
** Marks the open session so that its store_close throws away everything it
** added, as if it had never run.  0: marked.
*/
RECORD_STORE_EXPORT int32_t record_store_discard(uint32_t handle);

/*
** Opens an existing store for reading only: path, or the RECORD_STORE setting
** when path is null.  A missing file is an error here, never created; on a
** server, a database that holds no store answers RECORD_STORE_ABSENT
** ("there is no store here"), and is left without one.  The
** one write a reader may make is to undo a session that was cut off in its
** commit, as any writer would before it, so that it reads the store as it
** was.  The handle is closed with store_close.  0: opened.
**
** A reader takes no lock between calls, and holds the file's read lock only
** while it reads a count or a batch of records, so it never keeps a writer
** waiting for long.  Each call shows the store as one commit left it: a walk
** that another process's commit overtakes stops with RECORD_STORE_OVERTAKEN,
** saying so, rather than hand on records of two states; a later call sees
** the new state.  On a reader, the fourteen operations other than
** store_close answer RECORD_STORE_READ_ONLY.
*/
RECORD_STORE_EXPORT int32_t record_store_open_reader(const char *path,
                                                     uint32_t *handle);

typedef int (*record_store_group_visitor)(void *context,
                                          const record_store_group *group);
typedef int (*record_store_item_visitor)(void *context,
                                         const record_store_item *item);

/*
** Visits every group in the order it was added, each followed by its items
** in order of number.  Either visitor may be null; with no item visitor, no
** item is read.  A visitor that returns non-zero stops the walk, and that
** value is returned; otherwise 0, or a negative value when the store could
** not be read.
*/
RECORD_STORE_EXPORT int32_t record_store_visit(
    uint32_t handle, record_store_group_visitor on_group,
    record_store_item_visitor on_item, void *context);

/*
** Visits those items of one group that have the given numbers, in order of
** number; numbers must rise, and a number the group lacks is passed over.
** For a few items of a large group it reads far less than a walk.  Results
** as for record_store_visit, and RECORD_STORE_BAD_ARGUMENT for numbers that
** do not rise.  On a reader, every item visited comes from one state of the
** store, as a walk's do.
*/
RECORD_STORE_EXPORT int32_t record_store_visit_items(
    uint32_t handle, uint32_t group, const int32_t *numbers, uint32_t count,
    record_store_item_visitor on_item, void *context);

/*
** What the user of the session with this handle should know of where it
** reads, beyond what it reads, in words: on a server that is a hot standby,
** that the store is shown as far as the standby has applied it.  "" for
** nothing (and for a handle that is not open).  Valid until the handle is
** closed.
*/
RECORD_STORE_EXPORT const char *record_store_note(uint32_t handle);

/*
** Asks every session of this process that waits on a server (for its lock,
** a statement, a COPY, a commit waiting for a standby, a stalled
** connection) to stop waiting: the server is sent a cancel request, and a
** wait that outlasts it by a moment has its connection shut.  What the
** session was doing fails, and so does every later call that would send
** the server something new, so a host should end its sessions: store_close
** then says what became of each, as after any failure (a commit that had
** been made on the server but not yet confirmed by its synchronous standby
** answers RECORD_STORE_NOT_DURABLE).  Safe to call from a signal handler;
** sessions on files are not affected.
*/
RECORD_STORE_EXPORT void record_store_interrupt(void);

/*
** The version of SQLite that SQLite files are kept with, e.g. "3.40.1", and
** where a copy built into this library came from, e.g. "3.40.1 (built in,
** from Debian's source package 3.40.1-2+deb12u2)".  Static text.
*/
RECORD_STORE_EXPORT const char *record_store_sqlite_version(void);

/*
** The store that record_store_open_reader(path) would open now (path null:
** the one store_open would open), and how long it would wait, as this
** library reads its settings: a host need not know their defaults.  shown
** gets the store's name fit to be shown (a URI's password as "***"; a file
** name as it is), cut to capacity - 1 bytes and ended by a zero when
** capacity is not 0.  *length, if not null, gets the whole name's length,
** so that a longer one can be asked for again.  *is_file, if not null,
** gets 1 for a SQLite file, 0 for a store on a server.  *wait_ms, if not
** null, gets the wait bound in milliseconds (RECORD_STORE_WAIT).  0: read.
** RECORD_STORE_BAD_ARGUMENT: RECORD_STORE_WAIT is not a whole number of
** milliseconds, as record_store_last_error() says; the rest is given, and
** the wait as its default.
*/
RECORD_STORE_EXPORT int32_t record_store_settings(const char *path,
                                                  char *shown,
                                                  uint32_t capacity,
                                                  uint32_t *length,
                                                  int32_t *is_file,
                                                  int32_t *wait_ms);

/*
** Every function above, with the ordinal it has in record_store.dll: from
** 101 up, clear of any ordinal the contract's operations may ever take.
** The one list the DLL's export table and the ELF version script are made
** from:  X(ordinal, name)
*/
#define RECORD_STORE_HOST_FUNCTIONS(X)       \
  X(101, record_store_last_error)            \
  X(102, record_store_set_tracer)            \
  X(103, record_store_set_saved_item_tracer) \
  X(104, record_store_count)                 \
  X(105, record_store_count_added)           \
  X(106, record_store_discard)               \
  X(107, record_store_open_reader)           \
  X(108, record_store_visit)                 \
  X(109, record_store_visit_items)           \
  X(110, record_store_sqlite_version)        \
  X(111, record_store_set_found_tracer)      \
  X(112, record_store_interrupt)             \
  X(113, record_store_note)                  \
  X(114, record_store_settings)

#ifdef __cplusplus
}
#endif

#endif /* RECORD_STORE_HOST_H */
