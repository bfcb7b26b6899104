#include "item_copy.h"

#include "record_store.h"

namespace record_store::postgres {
namespace {

constexpr char kSignature[] = "PGCOPY\n\377\r\n";
constexpr int kColumns = 8;

void put16(std::string &out, int v) {
  out += static_cast<char>(v >> 8 & 0xff);
  out += static_cast<char>(v & 0xff);
}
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
  int kept = record_store_value_fields(item.type);
  for (int slot = 0; slot < RECORD_STORE_VALUE_COUNT; slot++) {
    if (slot < kept)
      put_int4(data_, item.values[slot]);
    else
      put32(data_, -1);  // NULL
  }
  put32(data_, 8);
  put32(data_, session_ >> 32);
  put32(data_, session_);
  keys_.emplace_back(item.group, item.number);
}

bool ItemCopy::send(Connection &connection) {
  if (empty()) return true;
  put16(data_, -1);  // the trailer
  bool sent = connection.copy_in(
      "COPY record_item(group_id, number, text, type, value0, value1, value2,"
      " session)"
      " FROM STDIN (FORMAT binary)",
      data_);
  clear();
  return sent;
}

}  // namespace record_store::postgres
