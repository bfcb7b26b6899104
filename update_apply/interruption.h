// SIGINT, SIGTERM and SIGHUP (on Windows Ctrl-C, Ctrl-Break and closing
// the console, see system/stop_requests.h) stop a run without keeping
// anything, and SIGPIPE and SIGXFSZ never stop it: a write that they would
// have cut off fails instead, and is handled like any other failed write.
//
// While a store session is open, a stopping signal only asks the run to
// stop: the run checks between lines, rolls the session back (which also
// removes its journal) and exits with 128 + the signal's number.  Before a
// session (while waiting for the store, say) nothing needs undoing, so the
// signal ends the process at once with the same message and status, after
// removing the files registered with remove_when_interrupted().  Once the
// session has ended, what happened is known and is reported as it is.
//
// A store that a run is making is the one exception before a session: once
// its file is there, a signal waits for the open to end, so that the store
// can take the file away again, and the run then stops as in a session.
#pragma once

// Installs the handlers, then lets held signals in (see
// hold_stop_requests() of system/stop_requests.h); call once, first thing.
void handle_signals();

// The stopping signal that arrived, or 0.
int interrupting_signal();

// What the platform's handler calls when a stop is asked for, by the number
// of the signal it is (or stands for).  Outside a session it ends the
// process, unless a file to be removed cannot go yet or the store's file
// may be being made; otherwise it returns whether the run is to stop (false
// once the session has ended).
bool stop_requested(int code);

enum class RunPhase {
  // No session yet: a signal ends the process at once.
  outside_session,
  // A session is open: a signal asks the run to roll it back and stop.
  in_session,
  // The session has ended and its outcome is being reported: a signal no
  // longer changes what happened, and is let pass.
  ended,
};
void set_run_phase(RunPhase phase);

// The store file that store_open is about to open: when it is not there
// now, a signal that arrives once it is waits for the open to end.  Null:
// the open has ended, or it makes no file.  path must stay valid until then.
void note_store_being_opened(const char *path);

// Called by the handler when a stopping signal arrives in a session, so
// that a store waiting on something (a server) stops waiting; must be
// async-signal-safe.  Null for none.
void call_when_interrupted(void (*hook)(void));

// Files (and then folders) to remove when a signal ends the process
// outside a session; up to four.  Paths must stay valid until forgotten.
void remove_when_interrupted(const char *path);
void forget_removals();

// "interrupted by SIGINT: nothing was applied".
const char *interruption_message(int signal);
