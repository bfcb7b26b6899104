// update-apply: applies update scripts to a record store through the update
// plug-in, and shows what the store holds.  See help_text.cpp for the
// command line.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <exception>
#include <new>
#include <iostream>

#include "apply/apply_command.h"
#include "command_line.h"
#include "diagnostics.h"
#include "dump/dump_command.h"
#include "exit_status.h"
#include "help_text.h"
#include "interruption.h"
#include "store/plugin_library.h"
#include "store/plugin_location.h"
#include "system/entry_point.h"
#include "system/standard_streams.h"
#include "system/stop_requests.h"

namespace {

// The SQLite that the plug-in's store runs on, or "" when the plug-in or
// its store cannot say.
std::string store_sqlite_version() {
  try {
    PluginLibrary plugin(default_plugin_path());
    auto version = plugin.store().sqlite_version;
    return version != nullptr ? version() : "";
  } catch (const PluginLoadError &) {
    return "";
  }
}

int run(int argc, char **argv, Diagnostics &diagnostics) {
  Options options;
  try {
    options = parse_command_line(argc, argv);
  } catch (const UsageError &e) {
    diagnostics.error("", e.what());
    std::cerr << try_help_text();
    return kExitUsage;
  }
  diagnostics.set_quiet(options.quiet);
  diagnostics.set_max_warnings(options.max_warnings);
  switch (options.command) {
    case Command::help:
      std::cout << help_text();
      break;
    case Command::dump_help:
      std::cout << dump_help_text();
      break;
    case Command::version:
      std::cout << version_text(store_sqlite_version());
      break;
    case Command::dump:
      return run_dump(options, diagnostics);
    case Command::apply:
      return run_apply(options, diagnostics);
  }
  return std::cout.flush() ? kExitApplied : kExitFailed;
}

}  // namespace

// Said without allocating anything, as there may be nothing left to take.
void say(const char *message) {
  write_to_standard_error(message, std::strlen(message));
}

void say_out_of_memory() {
  say("update-apply: out of memory; ");
  say(apply_outcome_so_far());
  say("\n");
}

// An exception that nothing catches (one thrown while the program's static
// objects are made, before main, or while one is being handled) still ends
// the program with a message and the failure status, not a signal.
[[noreturn]] void on_terminate() {
  try {
    if (std::exception_ptr current = std::current_exception())
      std::rethrow_exception(current);
    say("update-apply: internal error: the program was ended; ");
  } catch (const std::bad_alloc &) {
    say("update-apply: out of memory; ");
  } catch (...) {
    say("update-apply: internal error: an exception was not handled; ");
  }
  say(apply_outcome_so_far());
  say("\n");
  end_process_at_once(kExitFailed);
}

#if defined(__GNUC__)
// Before the static objects of the libraries linked in, which allocate.
__attribute__((constructor(101))) void set_up_terminate() {
  std::set_terminate(on_terminate);
}
#endif

int update_apply_main(int argc, char **argv) {
  handle_signals();
  try {
    Diagnostics diagnostics("update-apply");
    try {
      return run(argc, argv, diagnostics);
    } catch (const std::bad_alloc &) {
      throw;
    } catch (const std::exception &e) {
      diagnostics.error("", e.what());
      return kExitFailed;
    }
  } catch (const std::bad_alloc &) {
    say_out_of_memory();
    return kExitFailed;
  }
}
