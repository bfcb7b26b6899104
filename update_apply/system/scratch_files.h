// Where update-apply keeps its private files: $TMPDIR, else /tmp, on POSIX;
// the user's temporary folder (GetTempPathW) on Windows.
#pragma once

#include <string>

std::string scratch_folder();

// A new file in the scratch folder, ours alone, that nothing is left of
// however the run ends: on POSIX made 0600 and close-on-exec and unlinked
// at once, on Windows opened unshared with FILE_FLAG_DELETE_ON_CLOSE.
// name_start begins its name while it has one.  Its descriptor (see
// file_access.h), or -1 with errno set.
int private_scratch_file(const char *name_start);

// A new folder in the scratch folder that only this user can enter, named
// from name_start; "" with errno set when it cannot be made.
std::string make_private_folder(const char *name_start);

// The file called name in folder.
std::string path_in_folder(const std::string &folder, const char *name);

// Whether nothing is called path (its folders may be missing too).
bool path_is_missing(const std::string &path);

// Remove what they are given, when it is there; errors are ignored.
void remove_file(const std::string &path);
void remove_folder(const std::string &path);
