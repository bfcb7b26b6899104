/*
 * Puts together the texts for the help, version and usage hint, and returns them as strings
 * without printing anything. The dump sections are separate functions because both help_text() and
 * dump_help_text() use them, in different orders, so a change to one shows in both. Each section
 * ends with a line end, and the callers add one more to get a blank line between sections. Limits
 * that the record store's header defines are inserted as numbers; other values are typed into the
 * text.
 */
#include "help_text.h"

#include "record_store_host.h"
#include "system/stop_requests.h"

#ifndef UPDATE_APPLY_VERSION
#error "UPDATE_APPLY_VERSION must be defined by the build"
#endif

// The layout keeps to what help2man reads as paragraphs, so that the manual
// page made from --help says the same: each list entry is a tag and its
// description, continued at one indent; the first line of any other
// indented paragraph has single spaces only.
namespace {

// Stands directly under the usage line in the dump help but between the options and the formats in
// the full help, so its wording has to make sense in both places.
std::string dump_what() {
  return R"(Show what the store holds: groups with code and text, items with number,
text, value type and values.  The store must exist; it is only read.
)";
}

std::string dump_options() {
  // The text begins right after the opening parenthesis, as a line break there would become an
  // empty first line. The default store name is typed here and again under Environment in
  // help_text(), so the two have to be changed together.
  return R"(Dump options:
      --store=PATH     the store to read (default: $RECORD_STORE, else
                         records.db)
      --plugin=PATH    the plug-in whose store library is used
      --wait=MS        wait up to MS milliseconds for a store that another
                         process is changing (sets RECORD_STORE_WAIT)
      --format=FORMAT  table (the default), csv, json or script, as below
      --csv-bytes=escape|raw  how csv writes codes and texts, as below
  -h, --help           display this help and exit
)";
}

// Describes what the dump writers produce, so it has to change with them: the column names are
// those of the CSV header row, and the keys are those the JSON writer sets. For example, the value
// 31 of type 3 shows as 0x0000001F in a table and as 31 in JSON.
std::string dump_formats() {
  // In a raw string backslashes stand for themselves, so the user sees two of them where two are
  // typed, and \xNN is not read as an escape. A closing parenthesis followed directly by a double
  // quote would end the string, so the text must not contain that pair.
  return R"(Formats:
  table                aligned columns for reading (the default)
  csv                  RFC 4180, CRLF line ends, a header row and the
                       columns group_code, group_text, item_number,
                       item_text, value_type, value_1, value_2, value_3; one
                       row per item, and one with empty item columns for a
                       group that has no items
  json                 {"groups": [{"code", "text", "items": [{"number",
                       "text", "type", "values"}]}]}
  script               an update script that recreates the store's contents
                       when applied to an empty store

How csv writes bytes (--csv-bytes):
  escape               (the default) UTF-8 and one line a row: a backslash
                       is written \\, and each control byte (tab, CR and LF
                       too) and each byte that is not UTF-8 \xNN (NN two
                       upper-case hex digits), so every CSV reader takes it
                       and no byte is lost
  raw                  the bytes as stored

Codes and texts are shown without their trailing pad spaces.  Values are
those the value type gives a meaning to.  Table and script write types 3
and 4 as hexadecimal 0xXXXXXXXX and types 5 and 6 in decimal; csv and json
write numbers, types 3 and 4 unsigned (0 to 4294967295), types 5 and 6
signed.  In JSON every code and text is a string, each byte that is not
UTF-8 shown as U+FFFD; only where that is not the exact bytes, "code_hex"
or "text_hex" beside it holds them as hexadecimal, two digits a byte.
)";
}

}  // namespace

std::string help_text() {
  // The raw string is closed wherever a number from the header goes in and opened again after it.
  // The lines are broken by hand, so a longer number lengthens its line and does not rewrap it.
  // The literal before Environment starts with a line break to make the blank line after the
  // formats. Exit statuses 0, 1 and 2 repeat the values of ExitStatus and have to match them. What
  // stop_statuses_help() returns follows status 2 directly, so it must bring its own indent and
  // line ends.
  return R"(Usage: update-apply [OPTION]... SCRIPT...
  or:  update-apply dump [DUMP OPTION]...
Apply update scripts to a record store, or show what the store holds.

All SCRIPTs are applied in turn within one store session, so a run is kept
whole or not at all: when a script cannot be read, the store reports an
error, the report cannot be written or the run is interrupted, nothing is
kept.  With SCRIPT -, read standard input.  Every script is checked for NUL
bytes before anything is applied.  A script named dump is given as ./dump.

      --store=PATH     the store: a database file, or a postgresql:// URI
                         for a store on a server (sets RECORD_STORE)
      --plugin=PATH    the plug-in to load instead of the one installed
                         beside update-apply
      --wait=MS        wait up to MS milliseconds for a store that another
                         process is using (sets RECORD_STORE_WAIT)
  -n, --dry-run        change nothing: read the store read-only and list on
                         standard output what the scripts would add, and
                         each existing record that differs from its line
      --explain        print each line's outcome on standard output
      --strict         fail, keeping nothing, if any line gets a warning
  -q, --quiet          print no summary, notes or progress on standard error
                         (warnings and errors are still printed)
      --max-warnings=N  print at most N warnings of each kind (default 20,
                         0 for all); the rest are counted by kind after the
                         run
  -h, --help           display this help and exit
      --version        output version information and exit

A long option may be shortened to any beginning that no other option has.

Script lines:
  ADD_GROUP "CODE","Text"
                       adds the group unless one with CODE exists; either
                       way it becomes the current group.  CODE is up to
                       )" + std::to_string(RECORD_STORE_CODE_WIDTH) + R"( bytes, Text up to )" +
         std::to_string(RECORD_STORE_TEXT_WIDTH) + R"(.
  ADD_ITEM NUMBER,"Text",TYPE[,VALUE[,VALUE[,VALUE]]]
                       adds item NUMBER to the current group unless the
                       store has it.  TYPE 1 and 2 take no value, 3 and 4
                       one hexadecimal value (1F, 0x1F), 5 one decimal
                       value, 6 up to three decimal values; each value
                       field is up to )" +
         std::to_string(RECORD_STORE_VALUE_FIELD_WIDTH) + R"( characters.

Keywords match in any letter case; a line with any other first word is a
comment.  Nothing is ever changed or removed.

Each line that did not get what it asked for, and each line whose data was
not kept as written (a field cut to its width, a value that is not a number
of its type or is missing, a text not in double quotes or with characters
after its closing quote or without one, an unknown keyword close to a real
one), gets a warning as FILE:LINE naming the cause.  After the run a summary gives the lines read and the
groups and items added.

)" + dump_options() + "\n" + dump_what() + "\n" + dump_formats() +
         R"(
Environment:
  RECORD_STORE         the store: a postgresql:// or postgres:// URI names a
                       store on a PostgreSQL server (libpq's own settings
                       apply), anything else a SQLite database file;
                       default records.db in the current directory
  RECORD_STORE_WAIT    milliseconds to wait for another process's session
                       on the store; default )" +
         std::to_string(RECORD_STORE_DEFAULT_WAIT_MS) + R"(, 0 for not at all

Exit status:
  0      applied (or dumped), and everything asked for was reported
  1      failed; an apply run kept nothing, unless its message says what
         it kept (a summary that could not be written after the commit)
  2      usage error; nothing was done
)" + std::string(stop_statuses_help());
}

std::string dump_help_text() {
  // The usage line repeats the dump form given in help_text(). No blank line follows it, so the
  // description reads as part of the same paragraph.
  return "Usage: update-apply dump [DUMP OPTION]...\n" + dump_what() + "\n" +
         dump_options() + "\n" + dump_formats();
}

std::string version_text(const std::string &sqlite_version) {
  // The version is joined to its neighbours as adjacent literals, so the build must define the
  // macro as a quoted string; a bare number would not compile.
  std::string text = "update-apply (update-plugin) " UPDATE_APPLY_VERSION "\n";
  // An empty sqlite_version leaves the line out, so the text is then a single line.
  if (!sqlite_version.empty()) text += "SQLite " + sqlite_version + "\n";
  return text;
}

std::string try_help_text() {
  // Ends with its own line end, so a caller that prints it need not add one.
  return "Try 'update-apply --help' for more information.\n";
}
