// The keyword of a script line, as the plug-in's own scanner finds it
// (scan/line_fields.h), so that the host never disagrees with the plug-in
// about what a line is.
#pragma once

#include "line_fields.h"

enum class Keyword { other, add_group, add_item };

// The keyword of a line as scan_line() found it: other for a comment, an
// empty line or a null one.
Keyword keyword_of(const line_fields &line);
