// Checks that need what the store holds, gathered during the run and
// settled in one walk over the session before it is committed:
//
//   - an added item whose line did not give some value as written: which
//     value the slot holds instead (an earlier item's, or what a partial
//     conversion gave) is only in the store;
//   - a group or item that was already there: whether its text (and an
//     item's type and values) differ from what the line says.
//
// Only lines with something to settle are kept, so a clean run keeps
// nothing and needs no walk.  What a check needs lies in a spool file; in
// memory each keeps only its item number and where its record lies, and
// the messages are made and written out of memory at settle time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "line_check.h"
#include "record_spool.h"
#include "record_store_host.h"

// The warning for a value the line did not give as written, once the item
// the store keeps is known: what the slot holds instead; none when it holds
// what the line said after all.
std::optional<std::string> value_warning(const ValueFinding &finding,
                                         const record_store_item &item);

class PendingChecks {
 public:
  // line: the line's place in the whole run, counting from 1; file and
  // number: where it is.  file must outlive the checks.
  void add_values(std::size_t line, const std::string &file,
                  std::size_t number, const GroupCode &code,
                  int32_t item_number, std::vector<ValueFinding> findings);
  // An existing record to compare with its line.  The result is the
  // ticket a difference, if any, comes back under.
  std::size_t add_existing_item(const std::string &file, std::size_t number,
                                const GroupCode &code, const ItemSaid &said);
  std::size_t add_existing_group(const std::string &file, std::size_t number,
                                 const GroupCode &code, std::string text);
  bool empty() const { return checks_ == 0; }

  // Where each check's record lies in the spool, by group code: the
  // group's own, and its items' as runs of records that lie one after the
  // other in the spool, as a script that lists a group's items together
  // gives them.  So memory keeps a few words per group, not per line; the
  // walk sorts one group's items by number when it meets the group.
  struct Run {
    uint64_t first;
    uint64_t count;
  };
  struct CodeChecks {
    std::vector<uint64_t> group;
    std::vector<Run> runs;
  };

  struct Warning {
    std::size_t line;
    std::string where;  // FILE:LINE
    std::string message;
  };
  struct Difference {
    std::size_t ticket;
    std::string where;   // FILE:LINE
    std::string record;  // item "CODE" 5, or group "CODE"
    std::string detail;  // holds ...; the line says ...
  };
  // Walks the session with this handle, reading only the items the checks
  // are about when the store has visit_items (which may be null); throws
  // as walk_store() does, or when the spool fails.  Gives each warning to
  // on_warning in line order, and the differences, few as a rule, in line
  // order.
  std::vector<Difference> settle(
      decltype(&record_store_visit) visit,
      decltype(&record_store_visit_items) visit_items, uint32_t handle,
      const std::function<void(const Warning &)> &on_warning);

 private:
  enum class Kind : uint64_t { values, item, group };
  std::size_t add(Kind kind, std::size_t line, const std::string &file,
                  std::size_t number, const GroupCode &code,
                  int32_t item_number, const std::string &payload);
  RecordSpool spool_{"the checks that wait for the store"};
  std::map<GroupCode, CodeChecks> by_code_;
  CodeChecks *last_ = nullptr;  // lines of one group mostly come together
  GroupCode last_code_{};
  std::size_t checks_ = 0;
  uint64_t run_end_ = 0;  // just past last_'s last run, or 0
};
