/*
 * Turns argv into an Options value or throws UsageError. The arguments are read once, from left to
 * right, and gathered in the parser's own state; a table of options tells which names exist and
 * whether they take a value. Rules that concern one value are checked as it is read, while rules
 * that join several arguments wait until all have been read. The word dump changes the reading of
 * what follows it, so its place among the options matters.
 */
#include "command_line.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

namespace {

enum class Takes { flag, value };

struct LongOption {
  const char *name;
  char short_name;  // 0: none
  Takes takes;
  // Not even a candidate until dump has been read, so "--format csv dump" is refused while "dump
  // --format csv" works.
  bool dump_only;
};

// A row only makes a name known. set_flag and set_value compare the names again, so a row without
// a branch there would be accepted and do nothing. Rows with a short name must be flags, since
// short_flags passes no value.
constexpr LongOption kOptions[] = {
    {"store", 0, Takes::value, false},  {"plugin", 0, Takes::value, false},
    {"wait", 0, Takes::value, false},   {"format", 0, Takes::value, true},
    {"csv-bytes", 0, Takes::value, true},
    {"dry-run", 'n', Takes::flag, false}, {"explain", 0, Takes::flag, false},
    {"strict", 0, Takes::flag, false},  {"quiet", 'q', Takes::flag, false},
    {"max-warnings", 0, Takes::value, false},
    {"help", 'h', Takes::flag, false},  {"version", 0, Takes::flag, false},
};

// The option that name is, or that it begins (the GNU way: a prefix is
// taken when it fits one option alone, and refused, naming the options it
// fits, when it fits several).  Options that do not go with the command
// are not candidates.  Null when it fits none.
const LongOption *long_option(const std::string &name, bool dump) {
  std::vector<const LongOption *> fits;
  for (const LongOption &option : kOptions) {
    if (option.dump_only && !dump) continue;
    // A full name wins at once, even if it also began a longer one.
    if (name == option.name) return &option;
    // strncmp over zero characters matches everything, so without the empty test "--=x" would fit
    // all candidates. "--st" fits store and strict and is ambiguous; "--sto" fits store alone.
    if (!name.empty() && std::strncmp(option.name, name.c_str(), name.size()) == 0)
      fits.push_back(&option);
  }
  if (fits.size() <= 1) return fits.empty() ? nullptr : fits.front();
  std::string possibilities;
  for (const LongOption *option : fits)
    possibilities += std::string(" '--") + option->name + "'";
  throw UsageError("option '--" + name + "' is ambiguous; possibilities:" +
                   possibilities);
}

const LongOption *short_option(char name) {
  for (const LongOption &option : kOptions)
    if (option.short_name != 0 && option.short_name == name) return &option;
  return nullptr;
}

DumpFormat format_named(const std::string &name) {
  static const std::map<std::string, DumpFormat> formats = {
      {"table", DumpFormat::table},
      {"csv", DumpFormat::csv},
      {"json", DumpFormat::json},
      {"script", DumpFormat::script}};
  auto found = formats.find(name);
  if (found == formats.end())
    throw UsageError("invalid format '" + name +
                     "' (choose table, csv, json or script)");
  return found->second;
}

CsvBytes csv_bytes_named(const std::string &name) {
  if (name == "escape") return CsvBytes::escape;
  if (name == "raw") return CsvBytes::raw;
  throw UsageError("invalid --csv-bytes '" + name + "' (choose escape or raw)");
}

// A wait is a whole number of milliseconds that the store can take.
void check_wait(const std::string &value) {
  // Digits only, so signs and spaces are refused. The value stays text, and leading zeros are
  // kept.
  bool digits = !value.empty() && value.size() <= 9 &&
                std::all_of(value.begin(), value.end(),
                            [](char c) { return c >= '0' && c <= '9'; });
  if (!digits)
    throw UsageError("invalid wait '" + value +
                     "' (a whole number of milliseconds, at most 999999999)");
}

// A most number of warnings: a whole number.
std::size_t most_warnings(const std::string &value) {
  // Nine digits at most keeps the number within even a 32-bit unsigned long, so stoul below cannot
  // throw its own out-of-range error.
  bool digits = !value.empty() && value.size() <= 9 &&
                std::all_of(value.begin(), value.end(),
                            [](char c) { return c >= '0' && c <= '9'; });
  if (!digits)
    throw UsageError("invalid --max-warnings '" + value +
                     "' (a whole number, 0 for all)");
  return std::stoul(value);
}

class Parser {
 public:
  // Skips the program's name; argc must be at least 1.
  Parser(int argc, const char *const *argv) : args_(argv + 1, argv + argc) {}

  Options parse() {
    // The index is a member because long_argument moves it on when an option takes the next
    // argument as its value.
    for (index_ = 0; index_ < args_.size(); index_++) {
      const std::string &arg = args_[index_];
      // The empty test must come before arg[0] is looked at. A lone "-" is an operand, and after
      // "--" so is everything, a second "--" included.
      if (only_operands_ || arg == "-" || arg.empty() || arg[0] != '-')
        operand(arg);
      else if (arg == "--")
        only_operands_ = true;
      else if (arg.compare(0, 2, "--") == 0)
        long_argument(arg.substr(2));
      else
        short_flags(arg.substr(1));
    }
    return finish();
  }

 private:
  void operand(const std::string &arg) {
    // Only the first dump is the command, even after a script; a later one counts as a script,
    // which finish then refuses.
    if (arg == "dump" && !dump_ && !only_operands_) {
      dump_ = true;
      return;
    }
    options_.scripts.push_back(arg);
  }

  void long_argument(const std::string &text) {
    std::size_t equals = text.find('=');
    // Split at the first '=', so "--store=a=b" gives "a=b". With no '=', substr takes the whole
    // text.
    const LongOption *option = long_option(text.substr(0, equals), dump_);
    if (option == nullptr)
      throw UsageError("unrecognized option '--" + text.substr(0, equals) + "'");
    std::string name = option->name;
    if (option->takes == Takes::flag) {
      if (equals != std::string::npos)
        throw UsageError("option '--" + name + "' doesn't allow an argument");
      set_flag(*option);
      return;
    }
    if (equals != std::string::npos) {
      set_value(*option, text.substr(equals + 1));
    } else if (index_ + 1 < args_.size()) {
      // The next argument is taken whatever it looks like: "--store --quiet" sets the store to
      // "--quiet".
      set_value(*option, args_[++index_]);
    } else {
      throw UsageError("option '--" + name + "' needs a value");
    }
  }

  void short_flags(const std::string &letters) {
    for (char letter : letters) {
      const LongOption *option = short_option(letter);
      if (option == nullptr)
        throw UsageError(std::string("invalid option -- '") + letter + "'");
      set_flag(*option);
    }
  }

  void set_flag(const LongOption &option) {
    std::string name = option.name;
    if (name == "dry-run") options_.dry_run = true;
    if (name == "explain") options_.explain = true;
    if (name == "strict") options_.strict = true;
    if (name == "quiet") options_.quiet = true;
    // "dump --help" asks for dump's help, "--help dump" for the general one.
    if (name == "help") (dump_ ? dump_help_ : help_) = true;
    if (name == "version") version_ = true;
  }

  void set_value(const LongOption &option, const std::string &value) {
    std::string name = option.name;
    // Refuses "--store=" and an empty next argument alike. When an option is repeated, the last
    // value stands.
    if (value.empty())
      throw UsageError("option '--" + name + "' needs a value");
    if (name == "store") options_.store = value;
    if (name == "plugin") options_.plugin = value;
    if (name == "wait") {
      check_wait(value);
      options_.wait_ms = value;
    }
    if (name == "max-warnings") {
      options_.max_warnings = most_warnings(value);
      // Recorded apart, because a given 20 looks the same as the default.
      max_warnings_given_ = true;
    }
    if (name == "format") options_.format = format_named(value);
    if (name == "csv-bytes") {
      options_.csv_bytes = csv_bytes_named(value);
      csv_bytes_given_ = true;
    }
  }

  Options finish() {
    // Comes before the checks below, so "--help" works without a script. Errors met while reading
    // have already been thrown. General help beats version, and version beats dump's help.
    if (help_ || version_ || dump_help_) {
      Options asked;
      asked.command = help_      ? Command::help
                      : version_ ? Command::version
                                 : Command::dump_help;
      return asked;
    }
    if (dump_) {
      options_.command = Command::dump;
      // Checked here so that --csv-bytes may come before --format. Even the default, escape, is
      // refused without csv.
      if (csv_bytes_given_ && options_.format != DumpFormat::csv)
        throw UsageError("--csv-bytes goes only with --format csv");
      if (!options_.scripts.empty())
        throw UsageError(
            "dump takes no scripts (a script named dump is ./dump)");
      if (options_.dry_run || options_.explain || options_.strict ||
          max_warnings_given_)
        throw UsageError(
            "--dry-run, --explain, --strict and --max-warnings do not go "
            "with dump");
      return options_;
    }
    if (options_.scripts.empty()) throw UsageError("no script given");
    // Standard input can be read through only once. A "-" given after "--" counts too.
    if (std::count(options_.scripts.begin(), options_.scripts.end(), "-") > 1)
      throw UsageError("standard input ('-') given more than once");
    return options_;
  }

  std::vector<std::string> args_;
  std::size_t index_ = 0;
  Options options_;
  bool only_operands_ = false;
  bool dump_ = false;
  bool csv_bytes_given_ = false;
  bool max_warnings_given_ = false;
  bool help_ = false, dump_help_ = false, version_ = false;
};

}  // namespace

// Each call needs a new Parser, as its state is never reset.
Options parse_command_line(int argc, const char *const *argv) {
  return Parser(argc, argv).parse();
}
