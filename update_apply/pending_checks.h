// Checks that need what the store holds, gathered during the run and
// settled in one walk over the session before it is committed:
//
//   - an added item whose line did not give some value as written: which
//     value the slot holds instead (an earlier item's, or what a partial
//     conversion gave) is only in the store;
//   - in a dry run, an item that was already there: whether its text, type
//     or values differ from what the line says.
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
  // line: the line's place in the whole run, counting from 1.
  void add_values(std::size_t line, std::string where, const GroupCode &code,
                  int32_t number, std::vector<ValueFinding> findings);
  void add_existing(std::string where, const GroupCode &code,
                    const ItemSaid &said);
  bool empty() const { return checks_.empty(); }

  struct Warning {
    std::size_t line;
    std::string where;  // FILE:LINE
    std::string message;
  };
  struct Settled {
    // In line order.
    std::vector<Warning> warnings;
    // "FILE:LINE: differs: ...", in line order.
    std::vector<std::string> differences;
  };
  // Walks the session with this handle; throws as walk_store() does.
  Settled settle(decltype(&record_store_visit) visit, uint32_t handle);

 private:
  struct Check {
    std::size_t line;
    std::string where;
    GroupCode code;
    int32_t number;
    std::vector<ValueFinding> findings;  // empty: an existing item
    ItemSaid said;
  };
  std::vector<Check> checks_;
};
