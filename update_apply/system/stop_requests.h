// How the platform asks a run to stop: signals on POSIX (SIGINT, SIGTERM,
// SIGHUP, and SIGPIPE and SIGXFSZ made harmless), console control events on
// Windows (Ctrl-C, Ctrl-Break, closing the console).  Each arrives at
// stop_requested() of interruption.h as the number of the signal it is, or
// stands for.
#pragma once

// Holds stop requests back until handle_stop_requests() has installed the
// handlers, so that one arriving first is not lost nor ends the process
// unheard.  Call as early as can be: the entry point does, before main too.
void hold_stop_requests();

// Installs the handlers, then lets held requests in; call once, first thing.
void handle_stop_requests();

// The lines of --help that give the exit statuses of a stopped run.
const char *stop_statuses_help();

// The name a message gives the request numbered code ("SIGINT"), or null.
const char *stop_request_name(int code);

// Removes a file, else a folder, at once; safe in a signal handler.  False
// when it is still there (on Windows, a file that is open cannot go).
bool remove_path_at_once(const char *path);

// Whether something is called path (a dangling link counts); safe in a
// signal handler.
bool path_exists_at_once(const char *path);

// Ends the process at once with status, nothing flushed or undone.
[[noreturn]] void end_process_at_once(int status);
