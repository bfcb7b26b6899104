// update-apply dump: shows what the store holds, on standard output.  The
// store is opened read-only with record_store_open_reader(): a store that
// does not exist is an error, never created.
#pragma once

#include <cstdint>
#include <ostream>

#include "command_line.h"
#include "diagnostics.h"
#include "store/plugin_library.h"

// Writes the dump of the reader with this handle to out, all of it showing
// the store as one commit left it, or nothing.  Throws std::runtime_error
// (StoreOvertaken when the store kept changing) with out untouched.
void dump_store(const StoreHostFunctions &store, uint32_t handle,
                DumpFormat format, CsvBytes csv_bytes, std::ostream &out);

// Returns the exit status: 0 dumped, 1 failed.
int run_dump(const Options &options, Diagnostics &diagnostics);
