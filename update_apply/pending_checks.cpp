#include "pending_checks.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <unordered_map>
#include <unordered_set>

#include "dump/store_walk.h"
#include "dump/stored_record.h"
#include "text_bytes.h"

namespace {

std::string key_of(const char *code, int32_t number) {
  std::string key(code, RECORD_STORE_CODE_WIDTH);
  key.append(reinterpret_cast<const char *>(&number), sizeof number);
  return key;
}

std::string quoted(std::string_view bytes) {
  return "\"" + printable(bytes) + "\"";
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

class Settler : public StoreVisitor {
 public:
  Settler(const std::unordered_map<std::string, std::vector<std::size_t>> &at,
          const std::unordered_set<std::string> &codes)
      : at_(at), codes_(codes) {}

  std::function<void(std::size_t, const record_store_group &,
                     const record_store_item &)>
      on_match;

  void group(const record_store_group &group) override {
    group_ = group;
    wanted_ = codes_.count(std::string(group.code, RECORD_STORE_CODE_WIDTH)) > 0;
  }
  void item(const record_store_item &item) override {
    if (!wanted_) return;
    auto found = at_.find(key_of(group_.code, item.number));
    if (found == at_.end()) return;
    for (std::size_t index : found->second) on_match(index, group_, item);
  }

 private:
  const std::unordered_map<std::string, std::vector<std::size_t>> &at_;
  const std::unordered_set<std::string> &codes_;
  record_store_group group_{};
  bool wanted_ = false;
};

}  // namespace

void PendingChecks::add_values(std::size_t line, std::string where,
                               const GroupCode &code, int32_t number,
                               std::vector<ValueFinding> findings) {
  checks_.push_back(
      {line, std::move(where), code, number, std::move(findings), {}});
}

void PendingChecks::add_existing(std::string where, const GroupCode &code,
                                 const ItemSaid &said) {
  checks_.push_back({0, std::move(where), code, said.number, {}, said});
}

PendingChecks::Settled PendingChecks::settle(
    decltype(&record_store_visit) visit, uint32_t handle) {
  std::unordered_map<std::string, std::vector<std::size_t>> at;
  std::unordered_set<std::string> codes;
  for (std::size_t i = 0; i < checks_.size(); i++) {
    at[key_of(checks_[i].code.data(), checks_[i].number)].push_back(i);
    codes.insert(std::string(checks_[i].code.data(), RECORD_STORE_CODE_WIDTH));
  }
  // Each check's messages, by its place in checks_, so they come out in
  // line order whatever order the store walks in.
  std::vector<std::vector<std::string>> messages(checks_.size());
  Settler settler(at, codes);
  settler.on_match = [&](std::size_t index, const record_store_group &group,
                         const record_store_item &item) {
    const Check &check = checks_[index];
    if (!check.findings.empty()) {
      for (const ValueFinding &finding : check.findings) {
        int32_t stored = item.values[finding.slot - 1];
        if (finding.would_hold && *finding.would_hold == stored) continue;
        bool converted = finding.converted && *finding.converted == stored;
        messages[index].push_back(finding.problem + "; slot " +
                                  std::to_string(finding.slot) +
                                  (converted ? " holds " : " keeps ") +
                                  format_value(item.type, stored));
      }
      return;
    }
    const ItemSaid &said = check.said;
    bool differs =
        std::memcmp(said.text.data(), item.text, RECORD_STORE_TEXT_WIDTH) != 0 ||
        (said.type && *said.type != item.type);
    for (int i = 0; !differs && said.type &&
                    i < std::max(0, record_store_value_fields(item.type));
         i++)
      differs = said.values[i] && *said.values[i] != item.values[i];
    if (!differs) return;
    ItemView stored = view_of(item);
    std::string line_side =
        said.type ? shown(without_padding(said.text.data(), said.text.size()),
                          *said.type, said.values.data(), nullptr)
                  : quoted(without_padding(said.text.data(), said.text.size()));
    messages[index].push_back(
        check.where + ": differs: item " +
        quoted(without_padding(group.code, RECORD_STORE_CODE_WIDTH)) + " " +
        std::to_string(item.number) + " holds " +
        shown(stored.text, item.type, nullptr, item.values) +
        "; the line says " + line_side);
  };
  walk_store(visit, handle, settler);

  Settled settled;
  for (std::size_t i = 0; i < checks_.size(); i++)
    for (std::string &message : messages[i]) {
      if (checks_[i].findings.empty())
        settled.differences.push_back(std::move(message));
      else
        settled.warnings.push_back(
            {checks_[i].line, checks_[i].where, std::move(message)});
    }
  checks_.clear();
  return settled;
}
