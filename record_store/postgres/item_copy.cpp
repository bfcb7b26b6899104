#include "item_copy.h"

#include <algorithm>

#include "record_store.h"

namespace record_store::postgres {
namespace {

constexpr char kSignature[] = "PGCOPY\n\377\r\n";
constexpr int kColumns = 7;

void put16(std::string &out, int v) {
  out += static_cast<char>(v >> 8 & 0xff);
  out += static_cast<char>(v & 0xff);
}
// Takes 64 bits so that unsigned group ids and negative numbers both fit; the cast keeps the low
// 32, so -1 goes out as ff ff ff ff.
void put32(std::string &out, int64_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  for (int shift = 24; shift >= 0; shift -= 8)
    out += static_cast<char>(v >> shift & 0xff);
}
void put_int4(std::string &out, int64_t value) {
  put32(out, 4);
  put32(out, value);
}

}  // namespace

ItemCopy::ItemCopy() { clear(); }

void ItemCopy::clear() {
  data_.assign(kSignature, sizeof kSignature);  // with its closing zero byte
  put32(data_, 0);  // flags
  put32(data_, 0);  // no header extension
  keys_.clear();
}

void ItemCopy::add(const ItemDraft &item) {
  put16(data_, kColumns);
  put32(data_, 8);
  put32(data_, 0);  // the high half of a bigint group id
  put32(data_, item.group);
  put_int4(data_, item.number);
  put32(data_, RECORD_STORE_TEXT_WIDTH);
  data_.append(item.text, RECORD_STORE_TEXT_WIDTH);
  put_int4(data_, item.type);
  // Slots from this count on go out as NULL, which is a length of -1 with no bytes after it.
  int kept = record_store_value_fields(item.type);
  for (int slot = 0; slot < RECORD_STORE_VALUE_COUNT; slot++) {
    if (slot < kept)
      put_int4(data_, item.values[slot]);
    else
      put32(data_, -1);  // NULL
  }
  keys_.emplace_back(item.group, item.number);
}

// What the foreign key from items to groups did, once a batch rather than
// once a row: every group the batch's items belong to is there, and is
// locked against removal until the session ends (FOR KEY SHARE, as the key
// locked it).  One statement, whatever the batch holds.
bool ItemCopy::groups_are_there(Connection &connection) {
  std::vector<int64_t> groups;
  for (const auto &[group, number] : keys_)
    if (groups.empty() || groups.back() != group) groups.push_back(group);
  std::sort(groups.begin(), groups.end());
  groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
  IntArray ids(groups);
  Result found = connection.run(
      "SELECT count(*) FROM (SELECT 1 FROM record_group"
      " WHERE id = ANY($1::int8[]) FOR KEY SHARE) AS there",
      {ids.param()});
  if (found == nullptr) return false;
  if (integer_at(found.get(), 0, 0) == static_cast<int64_t>(groups.size()))
    return true;
  connection.fail("the store lacks a group that items of this session belong "
                  "to: something other than a record store session removed it");
  return false;
}

bool ItemCopy::send(Connection &connection) {
  if (empty()) return true;
  put16(data_, -1);  // the trailer
  bool sent = groups_are_there(connection) &&
              connection.copy_in(
                  "COPY record_item(group_id, number, text, type, value0,"
                  " value1, value2) FROM STDIN (FORMAT binary)",
                  data_);
  clear();
  return sent;
}

}  // namespace record_store::postgres
