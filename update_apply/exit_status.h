// update-apply's exit statuses.  Each means one thing about the store.
#pragma once

enum ExitStatus : int {
  // Applied (or dumped), and everything asked for was reported.
  kExitApplied = 0,
  // Failed, with a message saying why; an apply run kept nothing, unless
  // the message says what it kept (the summary, written after the commit,
  // could not be; a commit not confirmed durable).
  kExitFailed = 1,
  // The command line made no sense; nothing was done.
  kExitUsage = 2,
};

// A run that a signal stopped, after it rolled back: 128 + the signal's
// number, as a shell reports a process that the signal ended.
constexpr int exit_status_for_signal(int signal) { return 128 + signal; }
