/*
** The keyword of a script line: its first plain field, which names the
** command.  The plug-in dispatches on it and the host reports on it, through
** this one reader, so the two never disagree about what a line is.
*/
#ifndef KEYWORD_READER_H
#define KEYWORD_READER_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The keyword is read into this many characters.  One that fills them is
   left unterminated, and so longer than any keyword: it matches none. */
#define SCRIPT_KEYWORD_CAPACITY 20

enum script_keyword {
  SCRIPT_KEYWORD_OTHER = 0, /* any other first field, or an empty one */
  SCRIPT_KEYWORD_ADD_GROUP,
  SCRIPT_KEYWORD_ADD_ITEM
};

/* The keyword as scripts write it ("ADD_GROUP"), or null for OTHER. */
const char *script_keyword_name(enum script_keyword keyword);

/* Which keyword the first SCRIPT_KEYWORD_CAPACITY characters of field name,
   in any ASCII letter case.  field is as read_token() left it. */
enum script_keyword script_keyword_of(const char *field);

/* Reads the first field of line into out, which has room for
   SCRIPT_KEYWORD_CAPACITY characters, and sets *keyword.  Returns the cursor
   after the keyword, or SCAN_NO_FIELD (and *keyword OTHER) for a null line. */
const char *read_keyword(const char *line, char *out,
                         enum script_keyword *keyword);

#ifdef __cplusplus
}
#endif

#endif /* KEYWORD_READER_H */
