// update-apply: applies update scripts to a record store through the update
// plug-in, and shows what the store holds.  See help_text.cpp for the
// command line.
#include <cstdio>
#include <exception>
#include <iostream>

#include "apply_command.h"
#include "command_line.h"
#include "diagnostics.h"
#include "dump/dump_command.h"
#include "exit_status.h"
#include "help_text.h"
#include "interruption.h"

namespace {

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
  switch (options.command) {
    case Command::help:
      std::cout << help_text();
      break;
    case Command::dump_help:
      std::cout << dump_help_text();
      break;
    case Command::version:
      std::cout << version_text();
      break;
    case Command::dump:
      return run_dump(options, diagnostics);
    case Command::apply:
      return run_apply(options, diagnostics);
  }
  return std::cout.flush() ? kExitApplied : kExitFailed;
}

}  // namespace

int main(int argc, char **argv) {
  handle_signals();
  Diagnostics diagnostics("update-apply");
  try {
    return run(argc, argv, diagnostics);
  } catch (const std::exception &e) {
    diagnostics.error("", e.what());
    return kExitFailed;
  }
}
