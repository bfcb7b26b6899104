// What a dry run would have added, group by group and item by item.
//
// The tracer tells that a line added a group or an item, not which one, so
// the additions are found by comparing what the session sees after its last
// line with a picture taken before its first.  The picture keeps only who
// is there: each group's identifier and each item's group and number,
// 4 and 8 bytes apiece, sorted for lookup.  The listing itself is written
// during the second walk, never held.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "record_store_host.h"

class RecordsPresent {
 public:
  // Walks the session with this handle and remembers who is there.
  // Throws as walk_store() does.
  void take(decltype(&record_store_visit) visit, uint32_t handle);

  bool has_group(uint32_t id) const;
  bool has_item(uint32_t group, int32_t number) const;

 private:
  std::vector<uint32_t> groups_;
  std::vector<uint64_t> items_;
};

// Writes a line to out for every group and item the session sees that the
// picture does not have:
//   would add group "CODE" "text"
//   would add item "CODE" 12 "text" type 3 0x0000001F
// Throws as walk_store() does.
void list_additions(decltype(&record_store_visit) visit, uint32_t handle,
                    const RecordsPresent &before, std::ostream &out);
