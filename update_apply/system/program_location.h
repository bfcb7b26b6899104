// Where the running program lies, and paths that the platform's loader
// takes as files rather than as names to search for.
#pragma once

#include <string>

// relative ("lib/x/plugin.so", folders split by '/'), taken from the folder
// of the running executable; "" when that folder cannot be told.
std::string beside_this_program(const std::string &relative);

// A path the loader opens as it stands, never searching the current folder,
// PATH or the system's places for it: on POSIX one without a slash is made
// relative to the current directory; on Windows every path is made full.
std::string as_file_path(const std::string &path);
