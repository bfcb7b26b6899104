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
// nothing and needs no walk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "line_check.h"
#include "record_store_host.h"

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
  bool empty() const { return checks_.empty(); }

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
  struct Settled {
    // Both in line order.
    std::vector<Warning> warnings;
    std::vector<Difference> differences;
  };
  // Walks the session with this handle; throws as walk_store() does.
  Settled settle(decltype(&record_store_visit) visit, uint32_t handle);

 private:
  enum class Kind { values, item, group };
  struct Check {
    Kind kind;
    std::size_t line;
    const std::string *file;
    std::size_t number;
    GroupCode code;
    std::vector<ValueFinding> findings;  // Kind::values
    ItemSaid said;                       // its number for every item kind
    std::string group_text;              // Kind::group, width bytes
  };
  std::size_t add(Check check);
  std::vector<Check> checks_;
};
