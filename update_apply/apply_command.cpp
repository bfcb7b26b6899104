/*
 * Applies scripts in one store session, which a failure rolls back where the store can do so.
 * run_apply() opens the scripts, loads the plug-in and hands both to an ApplyRun, whose run()
 * opens the session, passes the lines on one by one, reports and then closes. After each line the
 * traced store calls are judged against its text; questions that the store must answer later wait
 * in pending_, and messages that follow are spooled behind them to keep line order. Most steps
 * report a failure by setting failed_, which stops the lines and decides how the session ends.
 */
#include "apply_command.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "dry_run_listing.h"
#include "exit_status.h"
#include "interruption.h"
#include "line_check.h"
#include "line_outcome.h"
#include "line_reader.h"
#include "pending_checks.h"
#include "plugin_library.h"
#include "plugin_location.h"
#include "record_spool.h"
#include "rehearsal_store.h"
#include "script_file.h"
#include "script_keyword.h"
#include "store_names.h"
#include "store_trace.h"
#include "wait_notice.h"

namespace {

// How far the session has come, for apply_outcome_so_far().
enum class Stage { open, closing, stored };
// Moved on by end_session(); atomic, so that apply_outcome_so_far() can read it at any moment of
// the run.
std::atomic<Stage> stage{Stage::open};

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
// Leaves out the array's closing zero, which sizeof would count as a fourth byte.
constexpr std::size_t kByteOrderMarkSize = 3;

// Holds a store's totals or what one session added: summary() takes the difference of two, so
// either will do.
struct Counts {
  int64_t groups = 0;
  int64_t items = 0;
};

// "1 group", "2 groups".
std::string counted(int64_t n, const char *noun) {
  return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

// ": why", or nothing when there is no why.
std::string with_reason(const std::string &why) {
  return why.empty() ? "" : ": " + why;
}

std::string joined(const std::vector<std::string> &names) {
  std::string text;
  for (const std::string &name : names)
    text += (text.empty() ? "" : ", ") + name;
  return text;
}

// Goes on after a script that fails, so that one run names every bad script. One failure empties
// the result, which run_apply() takes as the sign to stop.
std::vector<std::unique_ptr<ScriptFile>> open_scripts(
    const std::vector<std::string> &names, Diagnostics &diagnostics) {
  std::vector<std::unique_ptr<ScriptFile>> scripts;
  bool all_open = true;
  for (const std::string &name : names) {
    try {
      scripts.push_back(ScriptFile::open(name));
    } catch (const ScriptError &e) {
      diagnostics.error(e.where(), e.what());
      all_open = false;
    }
  }
  if (!all_open) scripts.clear();
  return scripts;
}

// A setting without a value leaves the environment as it is and counts as success; a given value
// replaces one already there.
bool set_setting(const char *name, const std::optional<std::string> &value,
                 Diagnostics &diagnostics) {
  if (!value || setenv(name, value->c_str(), 1) == 0) return true;
  diagnostics.error("", std::string("cannot set ") + name + ": " +
                            std::strerror(errno));
  return false;
}

// One run over one session: run() is meant to be called once, as the counters, failed_ and the
// spools are not set back for a second. The options, diagnostics and plug-in are held by reference
// and must outlive it.
class ApplyRun {
 public:
  ApplyRun(const Options &options, Diagnostics &diagnostics,
           PluginLibrary &plugin)
      : options_(options),
        diagnostics_(diagnostics),
        plugin_(plugin),
        store_(plugin.store()) {}

  // A run left by an exception (out of memory) keeps nothing: the session
  // is rolled back, which also takes away a store that it made.
  ~ApplyRun() {
    // end_session() clears this flag before it closes, so the session is not closed a second time
    // here.
    if (!session_open_) return;
    if (store_.discard != nullptr && trace_.session())
      store_.discard(*trace_.session());
    plugin_.close();
  }
  ApplyRun(const ApplyRun &) = delete;
  ApplyRun &operator=(const ApplyRun &) = delete;

  int run(const std::vector<std::unique_ptr<ScriptFile>> &scripts);

 private:
  bool check_store_can_do_what_is_asked();
  bool prepare_rehearsal();
  bool open_session();
  // What counter (record_store_count or record_store_count_added) says of
  // the session; none when the store lacks it or cannot say.
  std::optional<Counts> count(decltype(&record_store_count) counter) const;
  void apply(const ScriptFile &script);
  void check_unchanged(const std::vector<std::unique_ptr<ScriptFile>> &scripts);
  void account_for(const char *line, std::size_t size,
                   const std::string &file, std::size_t number);
  std::optional<std::size_t> check_line(const char *line, std::size_t size,
                                        const LineKeyword &keyword,
                                        Outcome outcome,
                                        const std::string &file,
                                        std::size_t number,
                                        const CallSummary &calls);
  void explain(const std::string &file, std::size_t number,
               const LineOutcome &outcome, std::optional<std::size_t> ticket);
  void write_held_explanations(
      const std::vector<PendingChecks::Difference> &differences);
  void warn(const std::string &where, const std::string &message);
  void hold(RecordSpool &spool, const std::string &record);
  void settle_pending_checks();
  void write_held_warnings(std::size_t up_to_line);
  void report_before_commit(const std::optional<Counts> &before,
                            const std::optional<Counts> &after);
  void check_output(const char *what);
  void fail(const std::string &where, const std::string &message);
  void end_session();
  std::string summary(const std::optional<Counts> &before,
                      const std::optional<Counts> &after) const;
  bool interrupted() const { return interrupting_signal() != 0; }

  const Options &options_;
  Diagnostics &diagnostics_;
  PluginLibrary &plugin_;
  const StoreHostFunctions &store_;
  // The copy a dry run works on. It must outlive the session: run() drops it after end_session(),
  // and the destructor's body closes the session before members go.
  std::unique_ptr<RehearsalStore> rehearsal_;
  StoreTrace trace_;
  LineCheck line_check_;
  PendingChecks pending_;
  // Warnings held back once a line waits for the store to settle its
  // values, so that all come out in line order: each its line, FILE:LINE
  // and message.  Held in a file, as a script may have millions of them.
  RecordSpool held_warnings_{"the warnings held back"};
  // Kept between calls of write_held_warnings(), so that reading goes on where the last call
  // stopped.
  std::optional<RecordSpool::Reader> held_warning_reader_;
  // A warning already read from the spool but belonging to a later line than was asked for; the
  // next call starts with it.
  std::optional<PendingChecks::Warning> next_held_warning_;
  // Explanations held back, likewise, once a line waits for the store to
  // say whether its record differs from it: each its ticket plus one (0
  // for none) and its line of explanation.
  RecordSpool held_explanations_{"the explanations held back"};
  // Filled by settle_pending_checks(), then used for the held explanations and for the dry run's
  // listing.
  std::vector<PendingChecks::Difference> differences_;
  // The group that item lines belong to; it changes when a line's store calls made a group
  // current, not merely when a line names one.
  std::optional<GroupCode> current_code_;
  bool traced_ = false;
  // Once true it stays true, across scripts as well, since they share the session.
  bool group_made_current_ = false;
  // Set by fail() or by an interruption, and not cleared again: it ends the reading of lines and
  // keeps the session from being stored normally.
  bool failed_ = false;
  bool session_open_ = false;  // and not yet ended
  // Runs on over all scripts, unlike the line number in messages, and so can order the warnings of
  // several scripts.
  std::size_t lines_read_ = 0;
  // Counted just before a line goes to the plug-in; while it is 0, no line can have changed the
  // store.
  std::size_t lines_run_ = 0;
  long run_bytes_ = 0;    // of all scripts together
  long bytes_read_ = 0;   // so far, over all scripts
  std::chrono::steady_clock::time_point started_;
  // What the store held before the first line of a dry run, so that the listing can tell the
  // additions.
  RecordsPresent before_;
};

// The order matters: the settings and the rehearsal copy must be ready before the session opens,
// and the check for changed scripts, the counts and the report must come before end_session(), the
// last point at which a failure can still prevent the commit.
int ApplyRun::run(const std::vector<std::unique_ptr<ScriptFile>> &scripts) {
  auto nothing_applied = [this] {
    diagnostics_.error("", "nothing was applied");
    return kExitFailed;
  };
  if (!check_store_can_do_what_is_asked()) return nothing_applied();
  if (!set_setting("RECORD_STORE_WAIT", options_.wait_ms, diagnostics_))
    return nothing_applied();
  if (options_.dry_run && !prepare_rehearsal())
    return interrupted() ? exit_status_for_signal(interrupting_signal())
                         : nothing_applied();
  // Attached before the session opens, because the session's handle is learnt through the trace.
  traced_ = trace_.attach(store_);
  if (!open_session())
    return interrupted() ? exit_status_for_signal(interrupting_signal())
                         : nothing_applied();
  session_open_ = true;
  set_run_phase(RunPhase::in_session);

  // Without the handle the session could be neither counted nor discarded, so the run stops before
  // its first line.
  if (traced_ && !trace_.session())
    fail("", "the store did not report the handle of its session");
  // The summary's counts: what the session says it added, when the store
  // can say, which spares counting a large store; else the difference of
  // two counts.
  std::optional<Counts> before =
      store_.count_added ? Counts{} : count(store_.count);
  try {
    // failed_ is tested first: it is set above when a traced store gave no handle, and the handle
    // is dereferenced here.
    if (!failed_ && options_.dry_run) before_.take(store_.visit, *trace_.session());
  } catch (const std::runtime_error &e) {
    fail("", e.what());
  }
  for (const auto &script : scripts) run_bytes_ += script->size();
  started_ = std::chrono::steady_clock::now();
  for (const auto &script : scripts) {
    if (failed_ || interrupted()) break;
    apply(*script);
  }
  diagnostics_.end_progress();
  // Comes after the last line and before the commit, so that a script changed at any time during
  // the run still fails it.
  check_unchanged(scripts);
  std::optional<Counts> after =
      count(store_.count_added ? store_.count_added : store_.count);
  if (!failed_ && !interrupted()) report_before_commit(before, after);
  // A run that stopped early still explains the lines it ran.
  write_held_explanations({});
  // The largest std::size_t, so no held warning is too late to be written.
  write_held_warnings(static_cast<std::size_t>(-1));
  // Makes an interruption a failure just before the session ends, so that end_session() discards
  // what was run.
  if (interrupted()) failed_ = true;
  end_session();
  set_run_phase(RunPhase::ended);
  rehearsal_.reset();
  // Both are needed: a signal that arrives after this run was stored leaves failed_ false, and the
  // exit status still says that it was applied.
  if (interrupted() && failed_)
    return exit_status_for_signal(interrupting_signal());
  return failed_ ? kExitFailed : kExitApplied;
}

// Runs before any setting is made or session opened, so a refusal leaves nothing to undo. Options
// that cannot work without the trace are refused; a plain run goes on with a note.
bool ApplyRun::check_store_can_do_what_is_asked() {
  if (options_.dry_run &&
      (store_.set_tracer == nullptr || store_.discard == nullptr ||
       store_.open_reader == nullptr || store_.visit == nullptr ||
       store_.export_operation == nullptr)) {
    diagnostics_.error("",
                       "--dry-run needs a store that can be read and rolled "
                       "back (record_store_set_tracer, record_store_discard, "
                       "record_store_open_reader and record_store_visit); "
                       "this one cannot");
    return false;
  }
  if (options_.explain && store_.set_tracer == nullptr) {
    diagnostics_.error("",
                       "--explain needs a store that reports its calls "
                       "(record_store_set_tracer); this one does not");
    return false;
  }
  if (options_.strict && store_.set_tracer == nullptr) {
    diagnostics_.error("",
                       "--strict needs a store that reports its calls "
                       "(record_store_set_tracer); this one does not");
    return false;
  }
  // A store built only to the contract still applies scripts; say once
  // what is missing.
  if (store_.set_tracer == nullptr)
    diagnostics_.note("",
                      "the store library has no record_store_set_tracer: "
                      "lines are not checked and the summary has no "
                      "counts");
  else if (store_.count == nullptr && store_.count_added == nullptr)
    diagnostics_.note("",
                      "the store library has no record_store_count: the "
                      "summary has no counts");
  return true;
}

// The dry run's session runs on a copy; the user's store is only read.
bool ApplyRun::prepare_rehearsal() {
  set_run_phase(RunPhase::in_session);
  try {
    rehearsal_ = std::make_unique<RehearsalStore>(plugin_, options_.store);
  } catch (const std::runtime_error &e) {
    set_run_phase(RunPhase::ended);
    if (interrupted())
      diagnostics_.error("", interruption_message(interrupting_signal()));
    else
      diagnostics_.error("", e.what());
    return false;
  }
  // Every way out must leave the in_session phase again, as run() enters it anew once the real
  // session is open.
  set_run_phase(RunPhase::outside_session);
  // Catches a signal that came while the copy was made but did not make the constructor throw.
  if (interrupted()) {
    diagnostics_.error("", interruption_message(interrupting_signal()));
    return false;
  }
  // From here the plug-in opens the copy, not the user's store; open_session() therefore leaves
  // this setting alone in a dry run.
  return set_setting("RECORD_STORE", rehearsal_->path(), diagnostics_);
}

bool ApplyRun::open_session() {
  if (!options_.dry_run &&
      !set_setting("RECORD_STORE", options_.store, diagnostics_))
    return false;
  int32_t opened;
  {
    // A store this open makes is taken away again by the store, should a
    // signal come meanwhile.
    std::string made = store_named(options_.store);
    // Only a store in a file can be noted for removal. A name with "://" in it is taken as no
    // file, and a dry run opens its own copy.
    bool on_file = !options_.dry_run && made.find("://") == std::string::npos;
    note_store_being_opened(on_file ? made.c_str() : nullptr);
    WaitNotice notice(diagnostics_);
    opened = plugin_.open();
    // Withdrawn while made is still alive, since the note was given a pointer into it.
    note_store_being_opened(nullptr);
  }
  // Here a result other than 0 means success, the reverse of the counting functions. A failure is
  // explained by the most telling cause first: a signal, then missing operations, then the store's
  // own message.
  if (opened != 0) return true;
  if (interrupted()) {
    diagnostics_.error("", interruption_message(interrupting_signal()));
    return false;
  }

  std::vector<std::string> missing = plugin_.missing_store_operations();
  if (!missing.empty()) {
    diagnostics_.error("",
                       "the store library lacks operations the plug-in "
                       "needs: " +
                           joined(missing));
    return false;
  }
  std::string why = plugin_.store_last_error();
  diagnostics_.error(
      "", "cannot open the store" +
              (why.empty() ? std::string(" (no reason given)") : ": " + why));
  return false;
}

std::optional<Counts> ApplyRun::count(
    decltype(&record_store_count) counter) const {
  if (counter == nullptr || !trace_.session()) return std::nullopt;
  Counts counts;
  // Any result but 0 makes the counts unknown, and the summary then leaves them out rather than
  // show wrong ones.
  if (counter(*trace_.session(), &counts.groups, &counts.items) != 0)
    return std::nullopt;
  return counts;
}

void ApplyRun::apply(const ScriptFile &script) {
  LineReader reader(script.descriptor());
  const bool shows_progress = diagnostics_.shows_progress();
  // failed_ is tested before reading, so a line that fails is the last one run. The reader is new
  // for each script, so line numbers start again at 1.
  while (!failed_ && reader.next()) {
    lines_read_++;
    bytes_read_ += static_cast<long>(reader.size());
    std::size_t number = reader.number();
    // The plug-in is given a bare pointer without a length, so a NUL inside the line would hide
    // the rest of it.
    if (reader.nul_position() != std::string_view::npos) {
      fail(location(script.name(), number),
           "NUL byte: the script changed after it was checked");
      return;
    }
    const char *line = reader.data();
    std::size_t size = reader.size();
    // Looked for on the first line of each script, not just of the first one. strncmp stops at the
    // closing zero of a line shorter than the mark.
    if (number == 1 &&
        std::strncmp(line, kByteOrderMark, kByteOrderMarkSize) == 0) {
      line += kByteOrderMarkSize;
      size -= kByteOrderMarkSize;
      diagnostics_.note(location(script.name(), number),
                        "dropped the UTF-8 byte order mark at the "
                        "start of the script");
    }
    // Empties the trace, so that what account_for() sees are the calls of this line and not of the
    // one before.
    trace_.clear();
    lines_run_++;
    plugin_.run(line);
    if (traced_) account_for(line, size, script.name(), number);
    // Comes after the line was accounted for, so that the line during which the signal came still
    // gets its warnings and explanation.
    if (interrupted()) return;
    if (shows_progress) {
      double seconds = std::chrono::duration<double>(
                           std::chrono::steady_clock::now() - started_)
                           .count();
      // The share is by bytes over all scripts: 512 of 2048 gives 25. The tests for zero keep both
      // divisions valid.
      diagnostics_.progress(
          script.name(), number,
          run_bytes_ > 0 ? static_cast<int>(bytes_read_ * 100 / run_bytes_)
                         : -1,
          seconds > 0 ? static_cast<double>(lines_read_) / seconds : 0);
    }
  }
  // next() ends the loop in the same way at the end of the script and on a read error; this tells
  // them apart.
  if (reader.failed())
    fail(script.name(),
         "cannot read: " + std::string(std::strerror(reader.error())));
}

// What was applied must be what was checked: a script that was cut short
// or written to meanwhile fails the run, which then keeps nothing.
void ApplyRun::check_unchanged(
    const std::vector<std::unique_ptr<ScriptFile>> &scripts) {
  for (const auto &script : scripts) {
    std::string why;
    // After the first changed script failed_ is set, so the others are not looked at and one error
    // is given.
    if (!failed_ && !script->unchanged(why)) fail(script->name(), why);
  }
}

// Messages name the line as "FILE:LINE", built only when one is written.
void ApplyRun::account_for(const char *line, std::size_t size,
                           const std::string &file, std::size_t number) {
  const CallSummary &calls = trace_.calls();
  LineKeyword keyword = keyword_of(line);
  // Judged by whether a group was current before this line; the flag is updated afterwards, so a
  // line cannot count as its own predecessor.
  LineOutcome outcome = judge_line(keyword.keyword, group_made_current_, calls);
  if (makes_group_current(calls)) group_made_current_ = true;
  std::optional<std::size_t> ticket;
  // A check that cannot be held (the scratch file failed) fails the run.
  try {
    // A line whose store call failed gets no check, since the failure reported below ends the run
    // anyway.
    if (outcome.outcome != Outcome::store_failed)
      ticket = check_line(line, size, keyword, outcome.outcome, file, number,
                          calls);
  } catch (const std::runtime_error &e) {
    fail("", e.what());
  }
  // Written before the failure is reported, so that the failing line has its explanation too.
  if (options_.explain) explain(file, number, outcome, ticket);
  if (outcome.outcome == Outcome::store_failed)
    fail(location(file, number),
         describe(outcome) + with_reason(plugin_.store_last_error()));
}

// Warns about what the line lost; gives the ticket of an existing record
// to be compared with it.
std::optional<std::size_t> ApplyRun::check_line(
    const char *line, std::size_t size, const LineKeyword &keyword,
    Outcome outcome, const std::string &file, std::size_t number,
    const CallSummary &calls) {
  auto where = [&] { return location(file, number); };
  if (is_incomplete(outcome)) warn(where(), describe({outcome}));
  if (keyword.keyword == Keyword::other) {
    if (std::optional<std::string> suggestion = keyword_suggestion(line))
      warn(where(), *suggestion + "; the line is ignored");
    return std::nullopt;
  }
  // Only a dry run's listing and an explanation show differences.
  bool compare = options_.dry_run || options_.explain;
  LineFindings found = line_check_.check(size, keyword, outcome, compare);
  for (const std::string &warning : found.warnings) warn(where(), warning);
  // A group line that did not make its group current leaves the old code in place, because the
  // items after it still go to the earlier group.
  if (found.code && makes_group_current(calls)) current_code_ = found.code;
  // Uses the code set just above, so the text is compared with the group this line selected.
  if (found.group_text && current_code_)
    return pending_.add_existing_group(file, number, *current_code_,
                                       std::move(*found.group_text));
  // An item with no known group cannot be looked up later, so nothing is noted for it.
  if (!found.item || !current_code_) return std::nullopt;
  if (!found.values.empty()) {
    // A store that shows the item it saved settles the values at once.
    const std::optional<record_store_item> &saved = trace_.saved_item();
    // The saved item must bear the number this line asked for; another item's slots would say
    // nothing about these values.
    if (saved && saved->number == found.item->number) {
      for (const ValueFinding &finding : found.values)
        if (std::optional<std::string> warning = value_warning(finding, *saved))
          warn(where(), *warning);
    } else {
      // lines_read_ is the key that puts these warnings among the held ones once the store has
      // answered. They give no ticket, as they do not change the line's explanation.
      pending_.add_values(lines_read_, file, number, *current_code_,
                          found.item->number, std::move(found.values));
    }
  } else if (compare && outcome == Outcome::item_already_there)
    return pending_.add_existing_item(file, number, *current_code_,
                                      *found.item);
  return std::nullopt;
}

// A line whose record may differ from it waits for the store's answer, and
// every line after it waits too, so that explanations stay in line order.
void ApplyRun::explain(const std::string &file, std::size_t number,
                       const LineOutcome &outcome,
                       std::optional<std::size_t> ticket) {
  // The second test matters for a line without a ticket: written at once, it would overtake the
  // explanations that wait.
  if (ticket || !held_explanations_.empty()) {
    std::string record;
    put_number(record, ticket ? *ticket + 1 : 0);
    put_text(record, location(file, number) + ": " + describe(outcome));
    hold(held_explanations_, record);
    return;
  }
  std::cout << file << ':' << number << ": " << describe(outcome) << '\n';
  // Tested after each line, so that a lost standard output stops the run early and not at the
  // report.
  check_output("the explanation");
}

// differences: in line order, as PendingChecks::settle() gives them.
void ApplyRun::write_held_explanations(
    const std::vector<PendingChecks::Difference> &differences) {
  if (held_explanations_.empty()) return;
  // Both sequences rise by ticket, so one pass joins them. A stored 3 means ticket 2: differences
  // for tickets 0 and 1 are skipped, and one for 2 is added to the line. With no differences, as
  // after an early stop, the lines come out plain.
  auto difference = differences.begin();
  try {
    RecordSpool::Reader reader = held_explanations_.reader();
    std::string record;
    while (std::cout && reader.next(record)) {
      RecordFields fields(record);
      uint64_t ticket = fields.number();
      std::cout << fields.text();
      while (ticket != 0 && difference != differences.end() &&
             difference->ticket < ticket - 1)
        ++difference;
      if (ticket != 0 && difference != differences.end() &&
          difference->ticket == ticket - 1)
        std::cout << ", differs: " << difference->detail;
      std::cout << '\n';
    }
    // Emptied, so that the second call run() makes after a full report writes nothing twice.
    held_explanations_.clear();
  } catch (const std::runtime_error &e) {
    fail("", e.what());
  }
  check_output("the explanation");
}

// The report comes before the commit: what cannot be reported is not kept.
void ApplyRun::report_before_commit(const std::optional<Counts> &before,
                                    const std::optional<Counts> &after) {
  // Comes first because it fills differences_ and may give further warnings, which --strict and
  // the summary must count.
  settle_pending_checks();
  if (!failed_) write_held_explanations(differences_);
  if (!failed_ && options_.dry_run) {
    try {
      // Reads through the session that is still open: the additions are not in the user's store
      // and will be discarded.
      list_additions(store_.visit, *trace_.session(), before_, std::cout);
    } catch (const std::runtime_error &e) {
      fail("", e.what());
    }
    for (const PendingChecks::Difference &difference : differences_)
      std::cout << difference.where << ": differs: " << difference.record
                << ' ' << difference.detail << '\n';
  }
  // Forces buffered output out now, so that a full disk or closed pipe shows while the session can
  // still be rolled back.
  if (!failed_) std::cout.flush();
  check_output(options_.dry_run ? "the dry run's listing" : "the explanation");
  // Failing here, after the last possible warning and before the commit, means that the run is
  // rolled back.
  if (!failed_ && options_.strict && diagnostics_.warnings() > 0)
    fail("", "--strict: " +
                 counted(static_cast<int64_t>(diagnostics_.warnings()),
                         "warning"));
  // Left until the other checks have passed, so that a run they failed does not claim additions.
  if (!failed_ && !interrupted()) diagnostics_.summary(summary(before, after));
  if (!failed_ && diagnostics_.write_failed())
    fail("", "cannot write to standard error");
}

void ApplyRun::warn(const std::string &where, const std::string &message) {
  if (pending_.empty() && held_warnings_.empty()) {
    diagnostics_.warning(where, message);
    return;
  }
  std::string record;
  put_number(record, lines_read_);
  put_text(record, where);
  put_text(record, message);
  hold(held_warnings_, record);
}

// A message that cannot be held fails the run, so that nothing is stored with a warning or
// explanation silently lost.
void ApplyRun::hold(RecordSpool &spool, const std::string &record) {
  try {
    spool.append(record);
  } catch (const std::runtime_error &e) {
    fail("", e.what());
  }
}

// A line's own warnings first, then what the store showed of its values.
void ApplyRun::settle_pending_checks() {
  if (failed_ || pending_.empty()) return;
  try {
    differences_ = pending_.settle(
        store_.visit, store_.visit_items, *trace_.session(),
        [this](const PendingChecks::Warning &warning) {
          write_held_warnings(warning.line);
          diagnostics_.warning(warning.where, warning.message);
        });
  } catch (const std::runtime_error &e) {
    fail("", e.what());
  }
  write_held_warnings(static_cast<std::size_t>(-1));
}

// Writes the held warnings of lines up to this one, in order.
void ApplyRun::write_held_warnings(std::size_t up_to_line) {
  if (held_warnings_.empty()) return;
  try {
    // Made on the first call of a series and then reused; a new reader each time would start over
    // and repeat warnings.
    if (!held_warning_reader_) held_warning_reader_ = held_warnings_.reader();
    std::string record;
    for (;;) {
      if (!next_held_warning_) {
        if (!held_warning_reader_->next(record)) break;
        RecordFields fields(record);
        PendingChecks::Warning warning;
        warning.line = fields.number();
        warning.where = std::string(fields.text());
        warning.message = std::string(fields.text());
        next_held_warning_ = std::move(warning);
      }
      // Leaves the reader and the warning just read in place for the next call; the resets at the
      // end are for a spool read through or one that failed.
      if (next_held_warning_->line > up_to_line) return;
      diagnostics_.warning(next_held_warning_->where,
                           next_held_warning_->message);
      next_held_warning_.reset();
    }
  } catch (const std::runtime_error &e) {
    if (!failed_) fail("", e.what());
    else diagnostics_.error("", e.what());
  }
  // The reader goes before the spool it reads from is emptied. An empty spool also lets warn()
  // write directly again, once pending_ is empty.
  held_warning_reader_.reset();
  next_held_warning_.reset();
  held_warnings_.clear();
}

void ApplyRun::check_output(const char *what) {
  // Quiet after an earlier failure, so that one cause does not give a second error.
  if (failed_ || std::cout) return;
  // Saved first, since building the message may change errno.
  int error = errno;
  fail("", std::string("cannot write ") + what + " to standard output" +
               (error != 0 ? ": " + std::string(std::strerror(error)) : ""));
}

// Does not throw or leave the caller: code after a call goes on running and must test failed_
// itself where that matters.
void ApplyRun::fail(const std::string &where, const std::string &message) {
  diagnostics_.error(where, message);
  failed_ = true;
}

void ApplyRun::end_session() {
  // Cleared first, so that the destructor does not discard and close again if something below
  // throws.
  session_open_ = false;
  bool rolled_back = false;
  // A dry run is discarded even when it succeeded. This must precede close(), which would
  // otherwise store the session.
  if ((failed_ || options_.dry_run) && store_.discard != nullptr &&
      trace_.session()) {
    int32_t result = store_.discard(*trace_.session());
    // A session whose database failed is lost already.
    rolled_back = result == RECORD_STORE_OK || result == RECORD_STORE_FAILED;
  }
  // Kept apart because fail() may set failed_ below for the close itself, and the stage depends on
  // how the run stood before it.
  bool failed_before_close = failed_;
  trace_.clear();
  // From here until the result is read, nobody can say whether the session was stored. Without a
  // traced result, or with an unknown outcome, the stage stays so.
  stage = Stage::closing;
  plugin_.close();
  // A store_close that fails stores nothing, unless it says otherwise.
  std::optional<int32_t> close_result = trace_.close_result();
  // RECORD_STORE_OK means stored only for a run that was to be kept, as a discarded session may
  // close with it too. RECORD_STORE_NOT_DURABLE counts as stored in either case.
  if (close_result && ((!failed_before_close && !options_.dry_run &&
                        *close_result == RECORD_STORE_OK) ||
                       *close_result == RECORD_STORE_NOT_DURABLE))
    stage = Stage::stored;
  else if (close_result && *close_result != RECORD_STORE_NOT_DURABLE &&
           *close_result != RECORD_STORE_OUTCOME_UNKNOWN)
    stage = Stage::open;  // nothing of it was stored
  // Returns early, as "nothing was applied" would be wrong or unproven for these two results.
  if (close_result && (*close_result == RECORD_STORE_NOT_DURABLE ||
                       *close_result == RECORD_STORE_OUTCOME_UNKNOWN)) {
    fail("", plugin_.store_last_error());
    return;
  }
  if (close_result && is_failure({RECORD_STORE_STORE_CLOSE, *close_result})) {
    fail("",
         "the store could not store the session: store_close "
         "returned " +
             store_result_text(*close_result) +
             with_reason(plugin_.store_last_error()));
    // A close that failed in this way stored nothing, so the message below may say so even though
    // no discard took place.
    rolled_back = true;
  }
  if (!failed_) return;
  // A store that cannot discard still gets the plain message when no line was run, for there was
  // nothing to roll back.
  if (rolled_back || lines_run_ == 0)
    diagnostics_.error("", interrupted()
                               ? interruption_message(interrupting_signal())
                               : "nothing was applied");
  else if (failed_before_close)
    diagnostics_.error("",
                       "the store cannot roll back: lines before the "
                       "failure may have been applied");
}

std::string ApplyRun::summary(const std::optional<Counts> &before,
                              const std::optional<Counts> &after) const {
  std::string lines = counted(static_cast<int64_t>(lines_read_), "line");
  std::string unchanged =
      rehearsal_ && rehearsal_->fresh()
          ? "; the store does not exist and was not created"
          : "; the store is unchanged";
  std::string text;
  // Works for both ways of counting: totals of 10 groups before and 12 after give "2 groups", and
  // so do 0 before and 2 counted as added. Both must be known, or the line count stands alone.
  if (before && after) {
    std::string groups = counted(after->groups - before->groups, "group");
    std::string items = counted(after->items - before->items, "item");
    text = options_.dry_run
               ? "dry run: " + lines + " read, " + groups + " and " + items +
                     " would have been added" + unchanged
               : lines + " read, " + groups + " added, " + items + " added";
  } else {
    text = options_.dry_run ? "dry run: " + lines + " read" + unchanged
                            : lines + " read";
  }
  if (diagnostics_.warnings() > 0)
    text += " (" +
            counted(static_cast<int64_t>(diagnostics_.warnings()), "warning") +
            ")";
  return text;
}

}  // namespace

// One atomic load and a constant string, with no lock and no memory to allocate, so it can be
// asked while the run is still going on.
const char *apply_outcome_so_far() {
  switch (stage.load()) {
    case Stage::open: return "nothing was applied";
    case Stage::closing:
      return "whether the session was stored is not known: a dump shows it";
    case Stage::stored: return "the run was applied";
  }
  return "nothing was applied";
}

int run_apply(const Options &options, Diagnostics &diagnostics) {
  // Every script is opened and checked before the plug-in is loaded, so a bad one ends the run
  // before any store is touched.
  std::vector<std::unique_ptr<ScriptFile>> scripts =
      open_scripts(options.scripts, diagnostics);
  if (scripts.empty()) {
    diagnostics.error("", "nothing was applied");
    return kExitFailed;
  }
  std::unique_ptr<PluginLibrary> plugin = load_plugin(options.plugin, diagnostics);
  if (!plugin) return kExitFailed;
  // The ApplyRun is a temporary that ends with this statement, before the plug-in and the scripts
  // it refers to are destroyed.
  return ApplyRun(options, diagnostics, *plugin).run(scripts);
}
