// Messages for the user on standard error, in the GNU form
//
//   update-apply: FILE:LINE: message
//   update-apply: FILE:LINE: warning: message
//   update-apply: FILE: note: message
//
// where the location is left out when there is none.  Errors and warnings
// are always written; notes and the summary are what --quiet silences.  On a
// terminal a progress line may stand at the bottom: every message first
// clears it.
//
// On a terminal every message is written at once.  Elsewhere warnings, of
// which a script may give hundreds of thousands, are gathered and written a
// block at a time, as stdio does for output that is not a terminal; any
// other message, and flush(), writes them first, so the order is kept.
//
// Each warning has a kind.  After the most warnings of one kind that are
// to be shown (set_max_warnings; 0 shows all), further ones of that kind
// are counted, not written; warnings() counts them all the same.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

// "FILE:LINE" for a line of a script, "FILE" when line is 0.
std::string location(const std::string &file, std::size_t line = 0);

class Diagnostics {
 public:
  explicit Diagnostics(std::string program);
  ~Diagnostics();
  Diagnostics(const Diagnostics &) = delete;
  Diagnostics &operator=(const Diagnostics &) = delete;

  void set_quiet(bool quiet) { quiet_ = quiet; }
  void set_max_warnings(std::size_t most) { max_warnings_ = most; }

  void error(const std::string &where, const std::string &message);
  // kind: static text naming the kind, e.g. "value missing".
  void warning(const std::string &where, const std::string &message,
               const char *kind = "other");
  // The same in two halves, for a warning whose words cost more than its
  // count: counts one of this kind, and says whether it is to be shown
  // (--max-warnings); show_warning() then shows it.
  bool count_warning(const char *kind);
  void show_warning(const std::string &where, const std::string &message);
  void note(const std::string &where, const std::string &message);
  void summary(const std::string &message);

  std::size_t warnings() const { return warnings_; }
  // When some warnings were not shown: how many there were of each kind,
  // and how to see them all, e.g. "warnings: 143000 value missing (20
  // shown), 18 text cut; --max-warnings=0 shows them all".  Else empty.
  std::string withheld_tally() const;
  // Writes withheld_tally(), if not empty; --quiet does not silence it, as
  // it stands for warnings.
  void report_withheld();
  // Writes the warnings gathered so far.
  void flush();
  // Whether some message could not be written to standard error; flushes
  // first, so that the answer covers every message given so far.
  bool write_failed();

  // Whether progress() shows anything at all.
  bool shows_progress() const { return terminal_ && !quiet_; }
  // Shows "FILE:LINE (P%, N lines/s)" on the progress line, where P is how
  // far through the whole run that is (left out when unknown), at most a
  // few times a second and only when standard error is a terminal and the
  // run is not quiet.
  void progress(const std::string &file, std::size_t line, int percent,
                double lines_per_second);
  // Shows text on the progress line now, if progress is shown at all.
  void status(const std::string &text);
  // Removes the progress line, if one is shown.
  void end_progress();

 private:
  std::string line(const std::string &where, const char *kind,
                   const std::string &message) const;
  void put(const std::string &text);

  std::string program_;
  bool quiet_ = false;
  bool terminal_;
  struct KindCount {
    const char *kind;
    std::size_t count;
  };
  std::size_t warnings_ = 0;
  std::size_t withheld_ = 0;
  std::size_t max_warnings_ = 0;
  std::vector<KindCount> kinds_;  // in the order first met
  bool write_failed_ = false;
  std::string gathered_;
  std::size_t progress_width_ = 0;
  std::chrono::steady_clock::time_point next_progress_;
};
