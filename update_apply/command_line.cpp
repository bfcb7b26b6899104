#include "command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <map>

namespace {

// Options that both the apply run and dump take.
struct StoreOptions {
  std::string store, plugin;
  CLI::Option *store_option = nullptr, *plugin_option = nullptr;
};

void add_store_options(CLI::App &app, StoreOptions &into) {
  into.store_option = app.add_option("--store", into.store);
  into.plugin_option = app.add_option("--plugin", into.plugin);
}

// Help and unknown arguments are ours to report, in our own words.
void prepare(CLI::App &app, bool &help) {
  app.set_help_flag();
  app.add_flag("-h,--help", help);
  app.allow_extras();
}

void reject_extras(const CLI::App &app) {
  for (const std::string &arg : app.remaining()) {
    if (arg == "--") continue;  // CLI11 hands the separator back
    if (arg.size() > 1 && arg[0] == '-')
      throw UsageError("unrecognized option '" + arg + "'");
    throw UsageError("unexpected argument '" + arg + "'");
  }
}

// dump's own setting, else the one given before "dump", else none.
std::optional<std::string> setting_for_dump(const CLI::Option *dump_option,
                                 const std::string &dump_value,
                                 const CLI::Option *top_option,
                                 const std::string &top_value) {
  if (dump_option->count() > 0) return dump_value;
  if (top_option->count() > 0) return top_value;
  return std::nullopt;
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

}  // namespace

Options parse_command_line(int argc, const char *const *argv) {
  Options options;
  CLI::App app("", "update-apply");
  bool help = false, version = false;
  StoreOptions top;
  prepare(app, help);
  app.add_flag("--version", version);
  add_store_options(app, top);
  app.add_flag("-n,--dry-run", options.dry_run);
  app.add_flag("--explain", options.explain);
  app.add_flag("-q,--quiet", options.quiet);
  app.add_option("SCRIPT", options.scripts);

  CLI::App *dump = app.add_subcommand("dump");
  bool dump_help = false;
  StoreOptions below;
  prepare(*dump, dump_help);
  add_store_options(*dump, below);
  std::string format = "table";
  dump->add_option("--format", format);
  std::string csv_bytes;
  CLI::Option *csv_bytes_option = dump->add_option("--csv-bytes", csv_bytes);
  app.require_subcommand(0, 1);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError &e) {
    throw UsageError(e.what());
  }
  reject_extras(app);
  reject_extras(*dump);

  if (help || version || dump_help) {
    Options asked;
    asked.command = help      ? Command::help
                    : version ? Command::version
                              : Command::dump_help;
    return asked;
  }

  options.store =
      setting_for_dump(below.store_option, below.store, top.store_option, top.store);
  options.plugin =
      setting_for_dump(below.plugin_option, below.plugin, top.plugin_option, top.plugin);
  if (dump->parsed()) {
    options.command = Command::dump;
    options.format = format_named(format);
    if (csv_bytes_option->count() > 0) {
      options.csv_bytes = csv_bytes_named(csv_bytes);
      if (options.format != DumpFormat::csv)
        throw UsageError("--csv-bytes goes only with --format csv");
    }
    if (!options.scripts.empty())
      throw UsageError("dump takes no scripts (a script named dump is ./dump)");
    if (options.dry_run || options.explain)
      throw UsageError("--dry-run and --explain do not go with dump");
    return options;
  }
  if (options.scripts.empty()) throw UsageError("no script given");
  if (std::count(options.scripts.begin(), options.scripts.end(), "-") > 1)
    throw UsageError("standard input ('-') given more than once");
  return options;
}
