#include "pending_checks.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>

#include "diagnostics.h"
#include "dump/store_walk.h"
#include "dump/stored_record.h"
#include "text_bytes.h"

namespace {

// A group's code followed by an item's number, as bytes.
using ItemKey = std::array<char, RECORD_STORE_CODE_WIDTH + sizeof(int32_t)>;

ItemKey key_of(const char *code, int32_t number) {
  ItemKey key;
  std::memcpy(key.data(), code, RECORD_STORE_CODE_WIDTH);
  std::memcpy(key.data() + RECORD_STORE_CODE_WIDTH, &number, sizeof number);
  return key;
}

GroupCode code_of(const char *code) {
  GroupCode out;
  std::memcpy(out.data(), code, RECORD_STORE_CODE_WIDTH);
  return out;
}

std::string quoted(std::string_view bytes) {
  return "\"" + printable(bytes) + "\"";
}

std::string unpadded(const std::string &field) {
  return std::string(without_padding(field.data(), field.size()));
}

std::string shown(std::string_view text, int32_t type,
                  const std::optional<int32_t> *values,
                  const int32_t *stored_values) {
  std::string out = quoted(text) + " type " + std::to_string(type);
  for (int i = 0; i < std::max(0, record_store_value_fields(type)); i++) {
    out += ' ';
    if (values == nullptr)
      out += format_value(type, stored_values[i]);
    else
      out += values[i] ? format_value(type, *values[i]) : "?";
  }
  return out;
}

bool item_differs(const ItemSaid &said, const record_store_item &item) {
  if (std::memcmp(said.text.data(), item.text, RECORD_STORE_TEXT_WIDTH) != 0 ||
      (said.type && *said.type != item.type))
    return true;
  for (int i = 0; said.type &&
                  i < std::max(0, record_store_value_fields(item.type));
       i++)
    if (said.values[i] && *said.values[i] != item.values[i]) return true;
  return false;
}

// Sorted (key, check) pairs, looked up during the walk.
template <typename Key>
using Index = std::vector<std::pair<Key, std::size_t>>;

template <typename Key, typename F>
void for_each_at(const Index<Key> &index, const Key &key, F f) {
  auto first = std::lower_bound(
      index.begin(), index.end(), key,
      [](const auto &entry, const Key &k) { return entry.first < k; });
  for (; first != index.end() && first->first == key; ++first) f(first->second);
}

class Settler : public StoreVisitor {
 public:
  Settler(const Index<ItemKey> &items, const Index<GroupCode> &groups,
          const std::vector<GroupCode> &item_codes)
      : items_(items), groups_(groups), item_codes_(item_codes) {}

  std::function<void(std::size_t, const record_store_group &)> on_group;
  std::function<void(std::size_t, const record_store_group &,
                     const record_store_item &)>
      on_item;

  void group(const record_store_group &group) override {
    group_ = group;
    GroupCode code = code_of(group.code);
    wanted_ = std::binary_search(item_codes_.begin(), item_codes_.end(), code);
    for_each_at(groups_, code, [&](std::size_t index) { on_group(index, group); });
  }
  void item(const record_store_item &item) override {
    if (!wanted_) return;
    for_each_at(items_, key_of(group_.code, item.number),
                [&](std::size_t index) { on_item(index, group_, item); });
  }

 private:
  const Index<ItemKey> &items_;
  const Index<GroupCode> &groups_;
  const std::vector<GroupCode> &item_codes_;
  record_store_group group_{};
  bool wanted_ = false;
};

}  // namespace

std::size_t PendingChecks::add(Check check) {
  checks_.push_back(std::move(check));
  return checks_.size() - 1;
}

void PendingChecks::add_values(std::size_t line, const std::string &file,
                               std::size_t number, const GroupCode &code,
                               int32_t item_number,
                               std::vector<ValueFinding> findings) {
  ItemSaid said;
  said.number = item_number;
  add({Kind::values, line, &file, number, code, std::move(findings),
       std::move(said), {}});
}

std::size_t PendingChecks::add_existing_item(const std::string &file,
                                             std::size_t number,
                                             const GroupCode &code,
                                             const ItemSaid &said) {
  return add({Kind::item, 0, &file, number, code, {}, said, {}});
}

std::size_t PendingChecks::add_existing_group(const std::string &file,
                                              std::size_t number,
                                              const GroupCode &code,
                                              std::string text) {
  return add({Kind::group, 0, &file, number, code, {}, {}, std::move(text)});
}

PendingChecks::Settled PendingChecks::settle(
    decltype(&record_store_visit) visit, uint32_t handle) {
  Index<ItemKey> items;
  Index<GroupCode> groups;
  std::vector<GroupCode> item_codes;
  for (std::size_t i = 0; i < checks_.size(); i++) {
    const Check &check = checks_[i];
    if (check.kind == Kind::group) {
      groups.emplace_back(check.code, i);
    } else {
      items.emplace_back(key_of(check.code.data(), check.said.number), i);
      item_codes.push_back(check.code);
    }
  }
  std::sort(items.begin(), items.end());
  std::sort(groups.begin(), groups.end());
  std::sort(item_codes.begin(), item_codes.end());
  item_codes.erase(std::unique(item_codes.begin(), item_codes.end()),
                   item_codes.end());

  // What the checks found, with each one's place in checks_, put in line
  // order after the walk whatever order the store walks in.  Most checks
  // find nothing, so only findings take room.
  std::vector<std::pair<std::size_t, std::string>> messages;
  Settled settled;
  std::vector<Difference> &differences = settled.differences;
  auto where = [&](std::size_t index) {
    return location(*checks_[index].file, checks_[index].number);
  };
  Settler settler(items, groups, item_codes);
  settler.on_group = [&](std::size_t index, const record_store_group &group) {
    const std::string &said = checks_[index].group_text;
    if (std::memcmp(said.data(), group.text, RECORD_STORE_TEXT_WIDTH) == 0)
      return;
    differences.push_back(Difference{
        index, where(index),
        "group " + quoted(without_padding(group.code, RECORD_STORE_CODE_WIDTH)),
        "holds " + quoted(view_of(group).text) + "; the line says " +
            quoted(unpadded(said))});
  };
  settler.on_item = [&](std::size_t index, const record_store_group &group,
                        const record_store_item &item) {
    const Check &check = checks_[index];
    if (check.kind == Kind::values) {
      for (const ValueFinding &finding : check.findings) {
        int32_t stored = item.values[finding.slot - 1];
        if (finding.would_hold && *finding.would_hold == stored) continue;
        bool converted = finding.converted && *finding.converted == stored;
        messages.emplace_back(index, finding.problem + "; slot " +
                                  std::to_string(finding.slot) +
                                  (converted ? " holds " : " keeps ") +
                                  format_value(item.type, stored));
      }
      return;
    }
    const ItemSaid &said = check.said;
    if (!item_differs(said, item)) return;
    std::string line_side =
        said.type ? shown(unpadded(said.text), *said.type, said.values.data(),
                          nullptr)
                  : quoted(unpadded(said.text));
    differences.push_back(Difference{
        index, where(index),
        "item " + quoted(without_padding(group.code, RECORD_STORE_CODE_WIDTH)) +
            " " + std::to_string(item.number),
        "holds " + shown(view_of(item).text, item.type, nullptr, item.values) +
            "; the line says " + line_side});
  };
  walk_store(visit, handle, settler);

  auto by_check = [](const auto &a, const auto &b) { return a.first < b.first; };
  std::stable_sort(messages.begin(), messages.end(), by_check);
  for (auto &[index, message] : messages)
    settled.warnings.push_back({checks_[index].line, where(index),
                                std::move(message)});
  std::stable_sort(differences.begin(), differences.end(),
                   [](const Difference &a, const Difference &b) {
                     return a.ticket < b.ticket;
                   });
  checks_.clear();
  return settled;
}
