// What the benchmarks of the pieces load before they run.  The plug-in binds
// whichever librecord_store.so the process loaded first, so the plug-in and
// its null store are loaded before the real store.
#pragma once

// Loads the null store, then the real plug-in bound to it, and opens it.
// Returns why that failed, or null.
const char *load_plugin_over_null_store();

void close_plugin();

// Binds the real store for its benchmarks, which skip themselves when it
// lacks an operation.
void load_real_store();
