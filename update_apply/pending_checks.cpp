#include "pending_checks.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <map>

#include "diagnostics.h"
#include "dump/store_walk.h"
#include "dump/stored_record.h"
#include "text_bytes.h"

namespace {

GroupCode code_of(const char *code) {
  GroupCode out;
  std::memcpy(out.data(), code, RECORD_STORE_CODE_WIDTH);
  return out;
}

// The checks on one group's code: the group's own, and its items' by item
// number.  A walk gives a group's items in order of number, so the items
// are met with one cursor, no search.
struct CodeChecks {
  std::vector<std::size_t> group;
  std::vector<std::pair<int32_t, std::size_t>> items;  // sorted
};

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

class Settler : public StoreVisitor {
 public:
  explicit Settler(std::map<GroupCode, CodeChecks> &by_code)
      : by_code_(by_code) {}

  std::function<void(std::size_t, const record_store_group &)> on_group;
  std::function<void(std::size_t, const record_store_group &,
                     const record_store_item &)>
      on_item;

  void group(const record_store_group &group) override {
    group_ = group;
    auto found = by_code_.find(code_of(group.code));
    checks_ = found == by_code_.end() ? nullptr : &found->second;
    next_ = 0;
    if (checks_ != nullptr)
      for (std::size_t index : checks_->group) on_group(index, group);
  }
  void item(const record_store_item &item) override {
    if (checks_ == nullptr) return;
    const auto &items = checks_->items;
    // Should the store ever give items out of order, search instead.
    if (next_ > 0 && items[next_ - 1].first >= item.number)
      next_ = static_cast<std::size_t>(
          std::lower_bound(items.begin(), items.end(),
                           std::make_pair(item.number, std::size_t{0})) -
          items.begin());
    while (next_ < items.size() && items[next_].first < item.number) next_++;
    for (std::size_t at = next_;
         at < items.size() && items[at].first == item.number; at++)
      on_item(items[at].second, group_, item);
  }

 private:
  std::map<GroupCode, CodeChecks> &by_code_;
  record_store_group group_{};
  const CodeChecks *checks_ = nullptr;
  std::size_t next_ = 0;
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
  std::map<GroupCode, CodeChecks> by_code;
  CodeChecks *last = nullptr;  // lines of one group mostly come together
  const GroupCode *last_code = nullptr;
  for (std::size_t i = 0; i < checks_.size(); i++) {
    const Check &check = checks_[i];
    if (last_code == nullptr || *last_code != check.code) {
      auto entry = by_code.try_emplace(check.code).first;
      last = &entry->second;
      last_code = &entry->first;
    }
    if (check.kind == Kind::group)
      last->group.push_back(i);
    else
      last->items.emplace_back(check.said.number, i);
  }
  for (auto &[code, checks] : by_code)
    if (!std::is_sorted(checks.items.begin(), checks.items.end()))
      std::sort(checks.items.begin(), checks.items.end());

  // What the checks found, with each one's place in checks_, put in line
  // order after the walk whatever order the store walks in.  Most checks
  // find nothing, so only findings take room.
  std::vector<std::pair<std::size_t, std::string>> messages;
  Settled settled;
  std::vector<Difference> &differences = settled.differences;
  auto where = [&](std::size_t index) {
    return location(*checks_[index].file, checks_[index].number);
  };
  Settler settler(by_code);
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
