// The keyword of a script line, read by the plug-in's own keyword reader
// (scan/keyword_reader.h), so that the host never disagrees with the plug-in
// about what a line is.
#pragma once

enum class Keyword { other, add_group, add_item };

// The keyword of a zero-terminated line, other for a comment or an empty
// line, and where the rest of the line begins (null for a null line).
struct LineKeyword {
  Keyword keyword;
  const char *rest;
};
LineKeyword keyword_of(const char *line);
