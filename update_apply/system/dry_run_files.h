// What a dry run checks beside the user's store, and how it finds the
// copies that dry runs ended by force left in the scratch folder.
#pragma once

#include <string>

// Whether a session cut off in its commit left its journal beside the
// store: reading the store would undo that session first, which a dry run
// never does.  A journal that SQLite would play back begins with its mark
// and is not in use: no process holds the store's write lock, the byte
// that SQLite's locking of a file calls reserved.
bool left_a_journal(const std::string &store);

// This process's number, which names its dry run's folder.
std::string process_id_text();

// Takes away the folders in scratch, named prefix and the number of the
// process that made them, whose process is gone (a forced end leaves its
// copy behind), with the copy and journal they hold.  On POSIX a folder
// that changed within the last minute is left for a later sweep.
void remove_abandoned_copies(const std::string &scratch, const char *prefix);
