// update-apply log: the sessions the store recorded, newest first, as a
// table for reading or as JSON.
#pragma once

#include <ostream>

#include "command_line.h"
#include "diagnostics.h"

int run_log(const Options &options, Diagnostics &diagnostics);
