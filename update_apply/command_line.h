// What the user asked for on the command line.
//
//   update-apply [--store PATH] [--plugin PATH] [--wait MS] [--dry-run]
//                [--explain] [--strict] [--quiet] [--max-warnings N]
//                SCRIPT...
//   update-apply dump [--store PATH] [--plugin PATH] [--wait MS]
//                     [--format table|csv|json|script]
//                     [--csv-bytes escape|raw]
//   update-apply --help | --version      (dump --help for dump's own help)
//
// Options follow the GNU conventions: --name=VALUE or --name VALUE, a long
// name shortened to any prefix that fits it alone (--dry), short flags that
// may be joined (-nq), options anywhere among the scripts, and "--" ending
// the options.  A script named "dump" is given as ./dump, or
// after "--".
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

enum class Command { apply, dump, help, dump_help, version };

enum class DumpFormat { table, csv, json, script };

// How CSV carries bytes that are not UTF-8: as \xNN escapes (with a
// backslash as \\), or as stored.
enum class CsvBytes { escape, raw };

struct Options {
  Command command = Command::apply;
  std::vector<std::string> scripts;  // "-" is standard input
  std::optional<std::string> store;
  std::optional<std::string> plugin;
  // Milliseconds to wait for another process's session (RECORD_STORE_WAIT).
  std::optional<std::string> wait_ms;
  bool dry_run = false;
  bool explain = false;
  bool strict = false;
  bool quiet = false;
  // Warnings of one kind shown before the rest of that kind are only
  // counted; 0 shows all.
  std::size_t max_warnings = 20;
  DumpFormat format = DumpFormat::table;
  CsvBytes csv_bytes = CsvBytes::escape;
};

// A command line that does not make sense; what() says why in the GNU
// form ("option '--store' needs a value"), without the program's name.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses argv; throws UsageError.
Options parse_command_line(int argc, const char *const *argv);
