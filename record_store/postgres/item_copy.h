// Items on their way to the server: kept in COPY's binary form and sent in
// one COPY when the batch is full or something is about to read the items.
// Only items known to be missing join it, so the COPY cannot meet a
// duplicate; the groups they belong to are checked once a batch.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "connection.h"
#include "drafts.h"

namespace record_store::postgres {

class ItemCopy {
 public:
  static constexpr size_t kBatchRows = 16384;

  ItemCopy();
  void add(const ItemDraft &item);
  bool full() const { return keys_.size() >= kBatchRows; }
  bool empty() const { return keys_.empty(); }
  // The group and number of every item held.
  const std::vector<std::pair<uint32_t, int32_t>> &keys() const { return keys_; }
  // Sends every item held; false when the server refused (see failure()).
  bool send(Connection &connection);

 private:
  void clear();
  bool groups_are_there(Connection &connection);
  std::string data_;
  std::vector<std::pair<uint32_t, int32_t>> keys_;
};

}  // namespace record_store::postgres
