/*
 * Picks the items with the wanted numbers by walking two rising sequences side by side: the
 * caller's numbers and the group's items, which items_after() reads in batches.
 */
#include "engine.h"

#include <algorithm>

namespace record_store {

int Engine::items_numbered(uint32_t group, const int32_t *numbers,
                           size_t count, std::vector<Visited> &out) {
  constexpr int kRead = 256;
  std::vector<Visited> read;
  size_t next = 0;
  while (next < count) {
    read.clear();
    // Widened before the subtraction, so that the lowest int32_t does not overflow.
    int64_t after = int64_t{numbers[next]} - 1;
    if (int rc = items_after(group, after, kRead, read)) return rc;
    for (const Visited &visited : read) {
      while (next < count && numbers[next] < visited.item.number) next++;
      if (next == count) break;
      if (numbers[next] == visited.item.number) {
        out.push_back(visited);
        next++;
      }
    }
    // A short batch means the group has no further items, so the numbers left have no match.
    if (read.size() < static_cast<size_t>(kRead)) break;
    // Carry on past what was read, or from the next number asked for.
    while (next < count && numbers[next] <= read.back().item.number) next++;
  }
  return kDone;
}

}  // namespace record_store
