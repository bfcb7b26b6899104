#include "stop_requests.h"

#include "interruption.h"
#include "wide_paths_windows.h"

// A console sends Ctrl-C, Ctrl-Break and its closing to a handler on a
// thread of its own.  Each stands for the signal it is on POSIX, so that
// the same message and status tell the same story: Ctrl-C is the C
// runtime's SIGINT (2, status 130), Ctrl-Break its SIGBREAK (21, status
// 149), and a console closed under the run is a terminal hung up, SIGHUP
// (1, status 129).  Nothing stands for SIGPIPE: a write to a closed pipe
// just fails.
namespace {

constexpr int kSigHup = 1;
constexpr int kSigInt = 2;
constexpr int kSigBreak = 21;

BOOL WINAPI on_console_event(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
      stop_requested(kSigInt);
      return TRUE;
    case CTRL_BREAK_EVENT:
      stop_requested(kSigBreak);
      return TRUE;
    case CTRL_CLOSE_EVENT:
      // Windows ends the process as soon as this returns (or a few seconds
      // after the event at most): until then the run rolls back, reports
      // and exits by itself.
      stop_requested(kSigHup);
      Sleep(INFINITE);
      return TRUE;
  }
  return FALSE;
}

}  // namespace

// A console event finds no handler before SetConsoleCtrlHandler, and then
// ends the process as Windows' default does; nothing can hold it back
// (there is no mask for console events), and the handler is installed
// first thing in wmain, before anything is made.
void hold_stop_requests() {}

void handle_stop_requests() {
  // A process started in a group of its own begins with Ctrl-C ignored;
  // like the POSIX handlers, which replace an ignored SIGINT, ours hears it.
  SetConsoleCtrlHandler(nullptr, FALSE);
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

const char *stop_statuses_help() {
  return "  130    the run was interrupted by Ctrl-C (SIGINT) and kept nothing\n"
         "  149    the run was interrupted by Ctrl-Break (SIGBREAK) and kept nothing\n"
         "  129    the console was closed under the run (SIGHUP); it kept nothing\n";
}

const char *stop_request_name(int code) {
  switch (code) {
    case kSigInt: return "SIGINT";
    case kSigBreak: return "SIGBREAK";
    case kSigHup: return "SIGHUP";
  }
  return nullptr;
}

// The handler runs on a thread of its own, not in a signal: converting the
// name is safe here.
bool remove_path_at_once(const char *path) {
  std::wstring wide = wide_from_utf8(path);
  if (DeleteFileW(wide.c_str()) || RemoveDirectoryW(wide.c_str())) return true;
  DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool path_exists_at_once(const char *path) {
  std::wstring wide = wide_from_utf8(path);
  return GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void end_process_at_once(int status) {
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
  for (;;) Sleep(INFINITE);  // TerminateProcess does not return for itself
}
