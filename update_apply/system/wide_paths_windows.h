// Windows only: text is UTF-8 inside the program and wide (UTF-16) at the
// system's calls, converted as the store converts it (one conversion for
// the whole product), and errors of the system's calls as errno values, so
// that messages name them as on POSIX.
#pragma once

#include <windows.h>

#include <string>

#include "src/wide_text.h"

using record_store::utf8_from_wide;
using record_store::wide_from_utf8;

// Sets errno from the system's error code and returns -1.
int fail_with_system_error(DWORD error);
