// update-apply SCRIPT...: applies the scripts in turn through the plug-in,
// all within one store session (update_open, update_run for every line,
// update_close), so the run is kept whole or not at all.
//
// Before the session opens, every script is opened and checked (see
// script_file.h).  During it, each line is passed on exactly as it stands,
// line end included; only a UTF-8 byte order mark at the start of a script
// is dropped, since the plug-in would take it as part of the first keyword.
// When the store has a tracer, each line's store calls are judged (see
// line_outcome.h): a line that did not get what it asked for is warned
// about, and a store call that failed ends the run, which is then rolled
// back.  --dry-run rolls back in any case and lists what would have been
// added.  The summary counts come from record_store_count before the first
// line and after the last.
#pragma once

#include "command_line.h"
#include "diagnostics.h"

// Returns the exit status: 0 applied, 1 failed.
int run_apply(const Options &options, Diagnostics &diagnostics);

// What a run that stops here, without a word of its own (out of memory),
// has done to the store, in words that end a message: "nothing was
// applied", or otherwise.  Never allocates.
const char *apply_outcome_so_far();
