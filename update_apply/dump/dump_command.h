// update-apply dump: shows what the store holds, on standard output.  The
// store is opened read-only with record_store_open_reader(): a store that
// does not exist is an error, never created.
#pragma once

#include "command_line.h"
#include "diagnostics.h"

// Returns the exit status: 0 dumped, 1 failed.
int run_dump(const Options &options, Diagnostics &diagnostics);
