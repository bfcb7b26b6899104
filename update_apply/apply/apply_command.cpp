#include "apply_command.h"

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
#include "rehearsal_store.h"
#include "script_digests.h"
#include "script_file.h"
#include "script_keyword.h"
#include "store/plugin_library.h"
#include "store/plugin_location.h"
#include "store/store_names.h"
#include "store/store_trace.h"
#include "store/wait_notice.h"
#include "stored_comparison.h"
#include "system/environment.h"

namespace {

// How far the session has come, for apply_outcome_so_far().
enum class Stage { open, closing, stored };
std::atomic<Stage> stage{Stage::open};

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
constexpr std::size_t kByteOrderMarkSize = 3;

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

bool set_setting(const char *name, const std::optional<std::string> &value,
                 Diagnostics &diagnostics) {
  if (!value || set_environment_setting(name, *value)) return true;
  diagnostics.error("", std::string("cannot set ") + name + ": " +
                            std::strerror(errno));
  return false;
}

// Where a line is, put into words only when a message needs it.
struct LinePlace {
  const std::string &file;
  std::size_t number;
  std::string text() const { return location(file, number); }
};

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
    if (!session_open_) return;
    if (store_.discard != nullptr && trace_.session())
      store_.discard(*trace_.session());
    plugin_.close();
  }
  ApplyRun(const ApplyRun &) = delete;
  ApplyRun &operator=(const ApplyRun &) = delete;

  // digests: of the scripts, begun before the store was loaded; none for a
  // dry run.
  int run(const std::vector<std::unique_ptr<ScriptFile>> &scripts,
          std::optional<ScriptDigests> &digests);

 private:
  bool check_store_can_do_what_is_asked();
  bool prepare_rehearsal();
  bool open_session();
  // What counter (record_store_count or record_store_count_added) says of
  // the session; none when the store lacks it or cannot say.
  std::optional<Counts> count(decltype(&record_store_count) counter) const;
  void apply(const ScriptFile &script);
  void check_unchanged(const std::vector<std::unique_ptr<ScriptFile>> &scripts);
  void account_for(const char *line, const std::string &file,
                   std::size_t number);
  std::optional<Difference> check_line(line_fields &line,
                                       Keyword keyword, Outcome outcome,
                                       const LinePlace &place,
                                       const CallSummary &calls,
                                       std::string &told);
  void check_values(const std::vector<ValueFinding> &values, int32_t number,
                    const LinePlace &place);
  std::optional<Difference> compare_item(const ItemSaid &said);
  void note_once(bool &noted, const char *function, const char *what);
  void explain(const LinePlace &place, const std::string &told,
               const std::optional<Difference> &difference);
  void report_before_commit();
  void check_output(const char *what);
  void fail(const std::string &where, const std::string &message);
  void describe_run(const std::vector<std::unique_ptr<ScriptFile>> &scripts,
                    ScriptDigests &digests);
  void end_session();
  std::string summary(const std::optional<Counts> &before,
                      const std::optional<Counts> &after) const;
  bool interrupted() const { return interrupting_signal() != 0; }

  const Options &options_;
  Diagnostics &diagnostics_;
  PluginLibrary &plugin_;
  const StoreHostFunctions &store_;
  std::unique_ptr<RehearsalStore> rehearsal_;
  StoreTrace trace_;
  LineCheck line_check_;
  // Only a dry run's listing and an explanation show differences.
  bool compare_ = false;
  // The dry run lists the differences after what it would add: each
  // FILE:LINE and what differs.
  std::vector<std::pair<std::string, Difference>> differences_;
  std::optional<GroupCode> current_code_;
  bool noted_no_saved_items_ = false;
  bool noted_no_found_records_ = false;
  bool traced_ = false;
  bool group_made_current_ = false;
  bool failed_ = false;
  bool session_open_ = false;  // and not yet ended
  std::size_t lines_read_ = 0;
  std::size_t lines_run_ = 0;
  long run_bytes_ = 0;    // of all scripts together
  long bytes_read_ = 0;   // so far, over all scripts
  std::chrono::steady_clock::time_point started_;
  RecordsPresent before_;
};

int ApplyRun::run(const std::vector<std::unique_ptr<ScriptFile>> &scripts,
                  std::optional<ScriptDigests> &digests) {
  // A store that keeps no account of its runs needs no digests.
  if (store_.describe_run == nullptr) digests.reset();
  auto nothing_applied = [this] {
    diagnostics_.error("", "nothing was applied");
    return kExitFailed;
  };
  if (!check_store_can_do_what_is_asked()) return nothing_applied();
  if (!set_setting("RECORD_STORE_WAIT", options_.wait_ms, diagnostics_))
    return nothing_applied();
  // A store waiting on a server stops waiting when a signal comes.
  call_when_interrupted(store_.interrupt);
  if (options_.dry_run && !prepare_rehearsal())
    return interrupted() ? exit_status_for_signal(interrupting_signal())
                         : nothing_applied();
  compare_ = options_.dry_run || options_.explain;
  traced_ = trace_.attach(store_, compare_);
  if (!open_session())
    return interrupted() ? exit_status_for_signal(interrupting_signal())
                         : nothing_applied();
  session_open_ = true;
  set_run_phase(RunPhase::in_session);

  if (traced_ && !trace_.session())
    fail("", "the store did not report the handle of its session");
  // The summary's counts: what the session says it added, when the store
  // can say, which spares counting a large store; else the difference of
  // two counts.
  std::optional<Counts> before =
      store_.count_added ? Counts{} : count(store_.count);
  try {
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
  check_unchanged(scripts);
  std::optional<Counts> after =
      count(store_.count_added ? store_.count_added : store_.count);
  if (!failed_ && !interrupted()) report_before_commit();
  if (digests && !failed_ && !interrupted()) describe_run(scripts, *digests);
  digests.reset();
  if (interrupted()) failed_ = true;
  end_session();
  set_run_phase(RunPhase::ended);
  // The summary tells what was stored, so it waits for the commit's outcome.
  if (!failed_) {
    diagnostics_.summary(summary(before, after));
    if (diagnostics_.write_failed())
      fail("", std::string("cannot write the summary to standard error; ") +
                   apply_outcome_so_far());
  }
  rehearsal_.reset();
  // A signal during the commit changes nothing once the session is stored,
  // or may be: its message says so, with status 1.
  if (interrupted() && failed_ && stage == Stage::open)
    return exit_status_for_signal(interrupting_signal());
  return failed_ ? kExitFailed : kExitApplied;
}

bool ApplyRun::check_store_can_do_what_is_asked() {
  if (options_.dry_run &&
      (store_.set_tracer == nullptr || store_.discard == nullptr ||
       store_.open_reader == nullptr || store_.visit == nullptr ||
       store_.settings == nullptr || store_.export_operation == nullptr)) {
    diagnostics_.error("",
                       "--dry-run needs a store that can be read and rolled "
                       "back (record_store_set_tracer, record_store_discard, "
                       "record_store_open_reader, record_store_visit and "
                       "record_store_settings); " +
                           plugin_.store_named() + " cannot");
    return false;
  }
  if (options_.explain && store_.set_tracer == nullptr) {
    diagnostics_.error("",
                       "--explain needs a store that reports its calls "
                       "(record_store_set_tracer); " +
                           plugin_.store_named() + " does not");
    return false;
  }
  if (options_.strict && store_.set_tracer == nullptr) {
    diagnostics_.error("",
                       "--strict needs a store that reports its calls "
                       "(record_store_set_tracer); " +
                           plugin_.store_named() + " does not");
    return false;
  }
  // A store built only to the contract still applies scripts; say once
  // what is missing.
  if (store_.set_tracer == nullptr)
    diagnostics_.note("",
                      plugin_.store_named() +
                          " has no record_store_set_tracer: lines are not "
                          "checked and the summary has no counts");
  else if (store_.count == nullptr && store_.count_added == nullptr)
    diagnostics_.note("",
                      plugin_.store_named() +
                          " has no record_store_count: the summary has no "
                          "counts");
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
  set_run_phase(RunPhase::outside_session);
  if (interrupted()) {
    diagnostics_.error("", interruption_message(interrupting_signal()));
    return false;
  }
  if (!rehearsal_->store_warning().empty())
    diagnostics_.warning("", rehearsal_->store_warning());
  if (!rehearsal_->note().empty()) diagnostics_.note("", rehearsal_->note());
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
    std::optional<StoreSettings> store = plugin_.store_settings(nullptr);
    bool on_file = !options_.dry_run && store && store->is_file;
    note_store_being_opened(on_file ? store->shown.c_str() : nullptr);
    WaitNotice notice(diagnostics_);
    opened = plugin_.open();
    note_store_being_opened(nullptr);
  }
  if (opened != 0) return true;
  if (interrupted()) {
    diagnostics_.error("", interruption_message(interrupting_signal()));
    return false;
  }

  std::vector<std::string> missing = plugin_.missing_store_operations();
  if (!missing.empty()) {
    diagnostics_.error("",
                       plugin_.store_named() +
                           " lacks operations the plug-in needs: " +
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
  if (counter(*trace_.session(), &counts.groups, &counts.items) != 0)
    return std::nullopt;
  return counts;
}

void ApplyRun::apply(const ScriptFile &script) {
  LineReader reader(script.descriptor());
  const bool shows_progress = diagnostics_.shows_progress();
  while (!failed_ && reader.next()) {
    lines_read_++;
    bytes_read_ += static_cast<long>(reader.size());
    std::size_t number = reader.number();
    if (reader.nul_position() != std::string_view::npos) {
      fail(location(script.name(), number),
           "NUL byte: the script changed after it was checked");
      return;
    }
    const char *line = reader.data();
    if (number == 1 &&
        std::strncmp(line, kByteOrderMark, kByteOrderMarkSize) == 0) {
      line += kByteOrderMarkSize;
      diagnostics_.note(location(script.name(), number),
                        "dropped the UTF-8 byte order mark at the "
                        "start of the script");
    }
    trace_.clear();
    lines_run_++;
    plugin_.run(line);
    if (traced_) account_for(line, script.name(), number);
    if (interrupted()) return;
    if (shows_progress) {
      double seconds = std::chrono::duration<double>(
                           std::chrono::steady_clock::now() - started_)
                           .count();
      diagnostics_.progress(
          script.name(), number,
          run_bytes_ > 0 ? static_cast<int>(bytes_read_ * 100 / run_bytes_)
                         : -1,
          seconds > 0 ? static_cast<double>(lines_read_) / seconds : 0);
    }
  }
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
    if (!failed_ && !script->unchanged(why)) fail(script->name(), why);
  }
}

// Messages name the line as "FILE:LINE", built only when one is needed.
void ApplyRun::account_for(const char *line, const std::string &file,
                           std::size_t number) {
  const CallSummary &calls = trace_.calls();
  // The line's one reading, with the scanner the plug-in read it with.
  line_fields fields;
  scan_line(line, &fields);
  Keyword keyword = keyword_of(fields);
  LineOutcome outcome = judge_line(keyword, group_made_current_, calls);
  if (makes_group_current(calls)) group_made_current_ = true;
  LinePlace place{file, number};
  std::optional<Difference> difference;
  std::string told;
  if (outcome.outcome != Outcome::store_failed)
    difference =
        check_line(fields, keyword, outcome.outcome, place, calls, told);
  if (options_.explain)
    explain(place, told.empty() ? describe(outcome) : told, difference);
  if (difference && options_.dry_run)
    differences_.emplace_back(place.text(), std::move(*difference));
  if (outcome.outcome == Outcome::store_failed)
    fail(place.text(),
         describe(outcome) + with_reason(plugin_.store_last_error()));
}

// Warns about what the line lost, and gives what differs between the line
// and a record that was there already.  What the store keeps of the line is
// what it showed while the line ran.
std::optional<Difference> ApplyRun::check_line(
    line_fields &line, Keyword keyword, Outcome outcome,
    const LinePlace &place, const CallSummary &calls, std::string &told) {
  if (keyword == Keyword::other) {
    if (std::optional<std::string> suggestion = keyword_suggestion(line))
      diagnostics_.warning(place.text(), *suggestion + "; the line is ignored",
                           warning_kind::unknown_keyword);
    return std::nullopt;
  }
  LineFindings found = line_check_.check(line, outcome, compare_);
  // A line that did not get what it asked for: its one warning names the
  // cause, and --explain tells the same.
  if (is_incomplete(outcome)) {
    told = found.not_done.value_or(describe({outcome}));
    diagnostics_.warning(place.text(), told,
                         keyword == Keyword::add_group
                             ? warning_kind::group_not_added
                             : warning_kind::item_not_added);
  }
  for (const Warning &warning : found.warnings)
    diagnostics_.warning(place.text(), warning.text, warning.kind);
  if (found.code && makes_group_current(calls)) current_code_ = found.code;
  if (found.group_text && current_code_) {
    const std::optional<record_store_group> &group = trace_.found_group();
    if (group) return group_difference(*group, *found.group_text);
    note_once(noted_no_found_records_, "record_store_set_found_tracer",
              "lines are not compared with the records already there");
    return std::nullopt;
  }
  if (!found.item || !current_code_) return std::nullopt;
  if (!found.values.empty())
    check_values(found.values, found.item->number, place);
  else if (compare_ && outcome == Outcome::item_already_there)
    return compare_item(*found.item);
  return std::nullopt;
}

// Which value each slot the line did not give as written holds instead: the
// store shows the item it saved.
void ApplyRun::check_values(const std::vector<ValueFinding> &values,
                            int32_t number, const LinePlace &place) {
  const std::optional<record_store_item> &saved = trace_.saved_item();
  if (!saved || saved->number != number) {
    note_once(noted_no_saved_items_, "record_store_set_saved_item_tracer",
              "values a line did not give as written are not checked "
              "against what the store keeps");
    return;
  }
  // A script may give thousands of these: the words are made only for
  // those shown.
  for (const ValueFinding &finding : values)
    if (value_was_lost(finding, *saved) && diagnostics_.count_warning(finding.kind))
      diagnostics_.show_warning(place.text(), *value_warning(finding, *saved));
}

std::optional<Difference> ApplyRun::compare_item(const ItemSaid &said) {
  const std::optional<record_store_item> &item = trace_.found_item();
  if (item && item->number == said.number)
    return item_difference(*current_code_, said, *item);
  note_once(noted_no_found_records_, "record_store_set_found_tracer",
            "lines are not compared with the records already there");
  return std::nullopt;
}

// A store that cannot show what a check needs: said once, when first met.
void ApplyRun::note_once(bool &noted, const char *function,
                         const char *what) {
  if (noted) return;
  noted = true;
  diagnostics_.note("", std::string("the store library has no ") + function +
                            ": " + what);
}

void ApplyRun::explain(const LinePlace &place, const std::string &told,
                       const std::optional<Difference> &difference) {
  std::cout << place.file << ':' << place.number << ": " << told;
  if (difference) std::cout << ", differs: " << difference->detail;
  std::cout << '\n';
  check_output("the explanation");
}

// The report comes before the commit: what cannot be reported is not kept.
// Only the summary waits for the commit, as it tells what was stored.
void ApplyRun::report_before_commit() {
  if (!failed_ && options_.dry_run) {
    try {
      list_additions(store_.visit, *trace_.session(), before_, std::cout);
    } catch (const std::runtime_error &e) {
      fail("", e.what());
    }
    for (const auto &[where, difference] : differences_)
      std::cout << where << ": differs: " << difference.record << ' '
                << difference.detail << '\n';
  }
  if (!failed_) std::cout.flush();
  check_output(options_.dry_run ? "the dry run's listing" : "the explanation");
  diagnostics_.report_withheld();
  if (!failed_ && options_.strict && diagnostics_.warnings() > 0)
    fail("", "--strict: " +
                 counted(static_cast<int64_t>(diagnostics_.warnings()),
                         "warning"));
  if (!failed_ && diagnostics_.write_failed())
    fail("", "cannot write to standard error");
}

void ApplyRun::check_output(const char *what) {
  if (failed_ || std::cout) return;
  int error = errno;
  fail("", std::string("cannot write ") + what + " to standard output" +
               (error != 0 ? ": " + std::string(std::strerror(error)) : ""));
}

void ApplyRun::fail(const std::string &where, const std::string &message) {
  diagnostics_.error(where, message);
  failed_ = true;
}

// What only the host knows of the run, for the store to record with the
// session: the program, the lines read, and each script's name, size and
// digest.
void ApplyRun::describe_run(
    const std::vector<std::unique_ptr<ScriptFile>> &scripts,
    ScriptDigests &digests) {
  const std::vector<std::string> &digest = digests.wait();
  if (digests.out_of_memory()) {
    fail("", "out of memory while the scripts' digests were worked out");
    return;
  }
  std::vector<record_store_script> described;
  for (std::size_t i = 0; i < scripts.size(); i++)
    described.push_back({scripts[i]->name().c_str(), scripts[i]->size(),
                         digest[i].c_str()});
  record_store_run run{"update-apply " UPDATE_APPLY_VERSION,
                       static_cast<int64_t>(lines_read_),
                       static_cast<uint32_t>(described.size()),
                       described.data()};
  if (!trace_.session() || store_.describe_run(*trace_.session(), &run) != 0)
    fail("", "the store could not be told what ran the session" +
                 with_reason(plugin_.store_last_error()));
}

void ApplyRun::end_session() {
  session_open_ = false;
  bool rolled_back = false;
  if ((failed_ || options_.dry_run) && store_.discard != nullptr &&
      trace_.session()) {
    int32_t result = store_.discard(*trace_.session());
    // A session whose database failed is lost already.
    rolled_back = result == RECORD_STORE_OK || result == RECORD_STORE_FAILED;
  }
  bool failed_before_close = failed_;
  trace_.clear();
  stage = Stage::closing;
  plugin_.close();
  // A store_close that fails stores nothing, unless it says otherwise.
  std::optional<int32_t> close_result = trace_.close_result();
  if (close_result && ((!failed_before_close && !options_.dry_run &&
                        *close_result == RECORD_STORE_OK) ||
                       *close_result == RECORD_STORE_NOT_DURABLE))
    stage = Stage::stored;
  else if (close_result && *close_result != RECORD_STORE_NOT_DURABLE &&
           *close_result != RECORD_STORE_OUTCOME_UNKNOWN)
    stage = Stage::open;  // nothing of it was stored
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
    rolled_back = true;
  }
  if (!failed_) return;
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
  std::vector<std::unique_ptr<ScriptFile>> scripts =
      open_scripts(options.scripts, diagnostics);
  if (scripts.empty()) {
    diagnostics.error("", "nothing was applied");
    return kExitFailed;
  }
  // The hashing goes on beside the loading of the store and its opening,
  // which mostly wait for the disk, so that little of it is left to share
  // the processor with the run.
  std::optional<ScriptDigests> digests;
  if (!options.dry_run) digests.emplace(scripts);
  std::unique_ptr<PluginLibrary> plugin = load_plugin(options.plugin, diagnostics);
  if (!plugin) return kExitFailed;
  return ApplyRun(options, diagnostics, *plugin).run(scripts, digests);
}
