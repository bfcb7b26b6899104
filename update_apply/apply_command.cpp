#include "apply_command.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <vector>

#include "dry_run_listing.h"
#include "exit_status.h"
#include "line_outcome.h"
#include "line_reader.h"
#include "plugin_library.h"
#include "plugin_location.h"
#include "script_file.h"
#include "script_keyword.h"
#include "store_names.h"
#include "store_trace.h"

namespace {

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

class ApplyRun {
 public:
  ApplyRun(const Options &options, Diagnostics &diagnostics,
           PluginLibrary &plugin)
      : options_(options),
        diagnostics_(diagnostics),
        plugin_(plugin),
        store_(plugin.store()) {}

  int run(const std::vector<std::unique_ptr<ScriptFile>> &scripts);

 private:
  bool check_store_can_do_what_is_asked();
  bool open_session();
  std::optional<Counts> count() const;
  void apply(const ScriptFile &script);
  void account_for(const char *line, const std::string &file,
                   std::size_t number);
  void fail(const std::string &where, const std::string &message);
  void end_session();
  void summarise(const std::optional<Counts> &before,
                 const std::optional<Counts> &after);

  const Options &options_;
  Diagnostics &diagnostics_;
  PluginLibrary &plugin_;
  const StoreHostFunctions &store_;
  StoreTrace trace_;
  bool traced_ = false;
  bool group_made_current_ = false;
  bool failed_ = false;
  std::size_t lines_read_ = 0;
  std::size_t lines_run_ = 0;
  RecordsPresent before_;
};

int ApplyRun::run(const std::vector<std::unique_ptr<ScriptFile>> &scripts) {
  traced_ = trace_.attach(store_);
  if (!check_store_can_do_what_is_asked()) return kExitFailed;
  if (!open_session()) return kExitFailed;

  if (traced_ && !trace_.session())
    fail("", "the store did not report the handle of its session");
  std::optional<Counts> before = count();
  try {
    if (!failed_ && options_.dry_run && store_.visit != nullptr)
      before_.take(store_.visit, *trace_.session());
  } catch (const std::runtime_error &e) {
    fail("", e.what());
  }
  for (const auto &script : scripts) {
    if (failed_) break;
    apply(*script);
  }
  diagnostics_.end_progress();
  std::optional<Counts> after = count();
  if (options_.dry_run && !failed_ && store_.visit != nullptr) {
    try {
      list_additions(store_.visit, *trace_.session(), before_, std::cout);
    } catch (const std::runtime_error &e) {
      fail("", e.what());
    }
  }
  end_session();
  if (!std::cout.flush()) fail("", "cannot write to standard output");
  if (failed_) return kExitFailed;
  summarise(before, after);
  return kExitApplied;
}

bool ApplyRun::check_store_can_do_what_is_asked() {
  if (options_.dry_run && (!traced_ || store_.discard == nullptr)) {
    diagnostics_.error("",
                       "--dry-run needs a store that can roll a session "
                       "back (record_store_set_tracer and "
                       "record_store_discard); this one cannot");
    return false;
  }
  if (options_.explain && !traced_) {
    diagnostics_.error("",
                       "--explain needs a store that reports its calls "
                       "(record_store_set_tracer); this one does not");
    return false;
  }
  // A store built only to the contract still applies scripts; say once
  // what is missing.
  if (!traced_)
    diagnostics_.note("",
                      "the store library has no record_store_set_tracer: "
                      "lines are not checked and the summary has no "
                      "counts");
  else if (store_.count == nullptr)
    diagnostics_.note("",
                      "the store library has no record_store_count: the "
                      "summary has no counts");
  if (options_.dry_run && store_.visit == nullptr)
    diagnostics_.note("",
                      "the store library has no record_store_visit: the "
                      "dry run cannot list what would be added");
  return true;
}

bool ApplyRun::open_session() {
  if (options_.store &&
      setenv("RECORD_STORE", options_.store->c_str(), 1) != 0) {
    diagnostics_.error(
        "", "cannot set RECORD_STORE: " + std::string(std::strerror(errno)));
    return false;
  }
  if (plugin_.open() != 0) return true;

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

std::optional<Counts> ApplyRun::count() const {
  if (store_.count == nullptr || !trace_.session()) return std::nullopt;
  Counts counts;
  if (store_.count(*trace_.session(), &counts.groups, &counts.items) != 0)
    return std::nullopt;
  return counts;
}

void ApplyRun::apply(const ScriptFile &script) {
  LineReader reader(script.descriptor());
  const bool shows_progress = diagnostics_.shows_progress();
  long bytes_read = 0;
  while (!failed_ && reader.next()) {
    lines_read_++;
    bytes_read += static_cast<long>(reader.size());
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
    if (shows_progress)
      diagnostics_.progress(
          script.name(), number,
          script.size() > 0 ? static_cast<int>(bytes_read * 100 / script.size())
                            : -1);
  }
  if (reader.failed())
    fail(script.name(),
         "cannot read: " + std::string(std::strerror(reader.error())));
}

// Messages name the line as "FILE:LINE", built only when one is written.
void ApplyRun::account_for(const char *line, const std::string &file,
                           std::size_t number) {
  const CallSummary &calls = trace_.calls();
  LineOutcome outcome =
      judge_line(keyword_of(line), group_made_current_, calls);
  if (makes_group_current(calls)) group_made_current_ = true;
  if (options_.explain)
    std::cout << file << ':' << number << ": " << describe(outcome) << '\n';
  if (outcome.outcome == Outcome::store_failed)
    fail(location(file, number),
         describe(outcome) + with_reason(plugin_.store_last_error()));
  else if (is_incomplete(outcome.outcome))
    diagnostics_.warning(location(file, number), describe(outcome));
}

void ApplyRun::fail(const std::string &where, const std::string &message) {
  diagnostics_.error(where, message);
  failed_ = true;
}

void ApplyRun::end_session() {
  bool rolled_back = false;
  if ((failed_ || options_.dry_run) && store_.discard != nullptr &&
      trace_.session()) {
    int32_t result = store_.discard(*trace_.session());
    // A session whose database failed is lost already.
    rolled_back = result == RECORD_STORE_OK || result == RECORD_STORE_FAILED;
  }
  bool failed_before_close = failed_;
  trace_.clear();
  plugin_.close();
  // A store_close that fails stores nothing, unless it says otherwise.
  std::optional<int32_t> close_result = trace_.close_result();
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
    diagnostics_.error("", "nothing was applied");
  else if (failed_before_close)
    diagnostics_.error("",
                       "the store cannot roll back: lines before the "
                       "failure may have been applied");
}

void ApplyRun::summarise(const std::optional<Counts> &before,
                         const std::optional<Counts> &after) {
  std::string lines = counted(static_cast<int64_t>(lines_read_), "line");
  std::string text;
  if (before && after) {
    std::string groups = counted(after->groups - before->groups, "group");
    std::string items = counted(after->items - before->items, "item");
    text = options_.dry_run
               ? "dry run: " + lines + " read, " + groups + " and " + items +
                     " would have been added; the store is unchanged"
               : lines + " read, " + groups + " added, " + items + " added";
  } else {
    text = options_.dry_run
               ? "dry run: " + lines + " read; the store is unchanged"
               : lines + " read";
  }
  if (diagnostics_.warnings() > 0)
    text += " (" +
            counted(static_cast<int64_t>(diagnostics_.warnings()), "warning") +
            ")";
  diagnostics_.summary(text);
}

}  // namespace

int run_apply(const Options &options, Diagnostics &diagnostics) {
  std::vector<std::unique_ptr<ScriptFile>> scripts =
      open_scripts(options.scripts, diagnostics);
  if (scripts.empty()) {
    diagnostics.error("", "nothing was applied");
    return kExitFailed;
  }
  std::unique_ptr<PluginLibrary> plugin = load_plugin(options.plugin, diagnostics);
  if (!plugin) return kExitFailed;
  return ApplyRun(options, diagnostics, *plugin).run(scripts);
}
