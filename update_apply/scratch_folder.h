// Where update-apply keeps its private files: $TMPDIR, else /tmp.
#pragma once

#include <string>

std::string scratch_folder();

// A new file in the scratch folder, ours alone (0600, close-on-exec) and
// unlinked as soon as it is made, so nothing is left behind however the run
// ends; name_start begins its name while it has one.  Its descriptor, or -1
// with errno set.
int unlinked_scratch_file(const char *name_start);
