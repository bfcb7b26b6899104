/*
 * Builds the messages for standard error and keeps them in order although some are held back.
 * Errors, notes and the summary take the progress line down and go through put(), which first
 * writes the gathered warnings. Off a terminal a warning's text waits in gathered_ until the block
 * is full or something else is written. count_warning() decides by kind whether a warning appears,
 * and its counts feed withheld_tally(). A failed write is only remembered, for write_failed() to
 * tell.
 */
#include "diagnostics.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "system/standard_streams.h"

namespace {
constexpr auto kProgressInterval = std::chrono::milliseconds(250);
constexpr std::size_t kGatheredBytes = 64 * 1024;
}

std::string location(const std::string &file, std::size_t line) {
  return line == 0 ? file : file + ":" + std::to_string(line);
}

// The first progress line is due one interval after construction, so a run shorter than 250 ms
// gets none from progress(); status() does not wait.
Diagnostics::Diagnostics(std::string program)
    : program_(std::move(program)),
      terminal_(standard_error_is_terminal()),
      next_progress_(std::chrono::steady_clock::now() + kProgressInterval) {}

Diagnostics::~Diagnostics() { flush(); }

std::string Diagnostics::line(const std::string &where, const char *kind,
                              const std::string &message) const {
  std::string text = program_ + ": ";
  if (!where.empty()) text += where + ": ";
  text += kind;
  text += message;
  text += '\n';
  return text;
}

void Diagnostics::flush() {
  if (gathered_.empty()) return;
  if (std::fwrite(gathered_.data(), 1, gathered_.size(), stderr) !=
          gathered_.size() ||
      std::fflush(stderr) != 0)
    write_failed_ = true;
  // Emptied even after a failed write, so that the same block is not tried again; write_failed_
  // keeps the fact.
  gathered_.clear();
}

bool Diagnostics::write_failed() {
  flush();
  return write_failed_;
}

void Diagnostics::put(const std::string &text) {
  flush();
  if (std::fputs(text.c_str(), stderr) == EOF || std::fflush(stderr) != 0)
    write_failed_ = true;
}

void Diagnostics::error(const std::string &where, const std::string &message) {
  end_progress();
  put(line(where, "", message));
}

void Diagnostics::warning(const std::string &where,
                          const std::string &message, const char *kind) {
  if (count_warning(kind)) show_warning(where, message);
}

bool Diagnostics::count_warning(const char *kind) {
  warnings_++;
  auto counted = std::find_if(kinds_.begin(), kinds_.end(), [kind](const KindCount &k) {
    return std::strcmp(k.kind, kind) == 0;
  });
  // insert() may move the vector's storage, so the iterator it returns replaces the old one.
  if (counted == kinds_.end()) counted = kinds_.insert(counted, {kind, 0});
  // Counted before it is compared: with a limit of 20, the 20th warning of a kind still shows and
  // the 21st is the first withheld.
  if (++counted->count > max_warnings_ && max_warnings_ != 0) {
    withheld_++;
    return false;
  }
  return true;
}

void Diagnostics::show_warning(const std::string &where,
                               const std::string &message) {
  if (terminal_) {
    end_progress();
    put(line(where, "warning: ", message));
    return;
  }
  gathered_ += line(where, "warning: ", message);
  // Tested after the append, so a block may pass 64 KiB by part of a message, but no message is
  // split between blocks.
  if (gathered_.size() >= kGatheredBytes) flush();
}

std::string Diagnostics::withheld_tally() const {
  if (withheld_ == 0) return "";
  std::string text = "warnings: ";
  for (const KindCount &k : kinds_) {
    if (&k != &kinds_.front()) text += ", ";
    text += std::to_string(k.count) + " " + k.kind;
    if (k.count > max_warnings_)
      text += " (" + std::to_string(max_warnings_) + " shown)";
  }
  return text + "; --max-warnings=0 shows them all";
}

void Diagnostics::report_withheld() {
  std::string tally = withheld_tally();
  if (tally.empty()) return;
  end_progress();
  put(line("", "", tally));
}

void Diagnostics::note(const std::string &where, const std::string &message) {
  if (quiet_) return;
  end_progress();
  put(line(where, "note: ", message));
}

void Diagnostics::summary(const std::string &message) {
  if (quiet_) return;
  end_progress();
  put(line("", "", message));
}

void Diagnostics::progress(const std::string &file, std::size_t line,
                           int percent, double lines_per_second) {
  if (!shows_progress()) return;
  auto now = std::chrono::steady_clock::now();
  if (now < next_progress_) return;
  // Set from now, not from the time missed, so a long pause is not followed by a burst of updates.
  next_progress_ = now + kProgressInterval;

  std::string text = location(file, line) + " (";
  if (percent >= 0) text += std::to_string(percent) + "%, ";
  text += std::to_string(static_cast<long long>(lines_per_second)) +
          " lines/s)";
  status(text);
}

void Diagnostics::status(const std::string &message) {
  if (!shows_progress()) return;
  std::string text = program_ + ": " + message;
  // Blank out whatever is left of a longer earlier line.
  std::string shown = "\r" + text;
  // After a line of 30 bytes, one of 24 gets 6 spaces.
  if (text.size() < progress_width_)
    shown += std::string(progress_width_ - text.size(), ' ');
  progress_width_ = text.size();
  put(shown);
}

void Diagnostics::end_progress() {
  if (progress_width_ == 0) return;
  // The width must still be set here, as it says how much to blank.
  put("\r" + std::string(progress_width_, ' ') + "\r");
  progress_width_ = 0;
}
