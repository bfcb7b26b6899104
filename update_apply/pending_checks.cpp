/*
 * Keeps checks that need the stored records and settles them in one walk over the store. add()
 * writes each check to a spool and holds in memory only its place, under its group code. In
 * settle() the Settler brings checks together with their group or item and calls on_group and
 * on_item to compare them. Warnings pass through a second spool to come out in ticket order;
 * differences are returned sorted likewise. Writers and readers of a record must agree field by
 * field. Records hold the address of the file name, so that string must stay in place until
 * settle() is done.
 */
#include "pending_checks.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <stdexcept>

#include "diagnostics.h"
#include "dump/store_walk.h"
#include "dump/stored_record.h"
#include "text_bytes.h"

namespace {

// Copies the full width, padding included, so two codes are the same key only if all their bytes
// match.
GroupCode code_of(const char *code) {
  GroupCode out;
  std::memcpy(out.data(), code, RECORD_STORE_CODE_WIDTH);
  return out;
}

// Bit 32 says that there is a value, which keeps 0 apart from nothing: nothing is 0, the value 0
// is 0x100000000 and -1 is 0x1FFFFFFFF. The cast to uint32_t stops a negative value's sign from
// filling the upper half.
void put_maybe(std::string &record, const std::optional<int32_t> &value) {
  put_number(record, value ? (uint64_t{1} << 32) | static_cast<uint32_t>(*value)
                           : 0);
}

std::optional<int32_t> maybe(RecordFields &fields) {
  uint64_t value = fields.number();
  if ((value >> 32) == 0) return std::nullopt;
  return static_cast<int32_t>(static_cast<uint32_t>(value));
}

// One check as the spool holds it.
struct Check {
  uint64_t kind;
  // The count of checks added before this one, so tickets follow the order of the add calls.
  std::size_t ticket;
  std::size_t line;
  const std::string *file;
  std::size_t number;
  std::vector<ValueFinding> findings;
  ItemSaid said;
  std::string group_text;
};

// The part of a check's record every kind has; fields is left at the
// kind's own part.
Check check_header(RecordFields &fields) {
  Check check;
  check.kind = fields.number();
  check.ticket = fields.number();
  check.line = fields.number();
  check.file = reinterpret_cast<const std::string *>(
      static_cast<uintptr_t>(fields.number()));
  check.number = fields.number();
  check.said.number =
      static_cast<int32_t>(static_cast<uint32_t>(fields.number()));
  return check;
}

std::string quoted(std::string_view bytes) {
  return "\"" + printable(bytes) + "\"";
}

std::string unpadded(const std::string &field) {
  return std::string(without_padding(field.data(), field.size()));
}

// Takes the values from stored_values when values is null, else from values, where one the line
// did not give shows as "?". The type decides how many there are, and max() turns a negative count
// into none.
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

// Compares only what the line said: a missing type or value is no difference. The texts are
// compared at full width, so said.text must hold at least RECORD_STORE_TEXT_WIDTH bytes, which
// settle() tests before it calls.
bool item_differs(const ItemSaid &said, const record_store_item &item) {
  if (std::memcmp(said.text.data(), item.text, RECORD_STORE_TEXT_WIDTH) != 0 ||
      (said.type && *said.type != item.type))
    return true;
  // If the line gave a type, it equals the stored one by now, so the stored type's value count
  // fits both sides.
  for (int i = 0; said.type &&
                  i < std::max(0, record_store_value_fields(item.type));
       i++)
    if (said.values[i] && *said.values[i] != item.values[i]) return true;
  return false;
}

class Settler : public StoreVisitor {
 public:
  using CodeChecks = PendingChecks::CodeChecks;
  // number_at: the item number of the check at this place in the spool,
  // and the place of the record after it.
  // at_hand: keep the records from one place to another in memory.
  Settler(std::map<GroupCode, CodeChecks> &by_code,
          std::function<std::pair<int32_t, uint64_t>(uint64_t)> number_at,
          std::function<void(uint64_t, uint64_t)> at_hand)
      : by_code_(by_code),
        number_at_(std::move(number_at)),
        at_hand_(std::move(at_hand)) {}

  // Both callbacks have to be set before a walk, as calling an empty std::function throws.
  std::function<void(uint64_t, const record_store_group &)> on_group;
  std::function<void(uint64_t, const record_store_group &,
                     const record_store_item &)>
      on_item;

  // A walk gives a group's items in order of number, so the group's item
  // checks, by number, are met with one cursor, no search.  Only one
  // group's are in memory at a time.
  void group(const record_store_group &group) override {
    group_ = group;
    auto found = by_code_.find(code_of(group.code));
    // Points into by_code_, so the entry must stay in the map during the walk. Null makes item()
    // pass over this group's items.
    checks_ = found == by_code_.end() ? nullptr : &found->second;
    next_ = 0;
    items_.clear();
    if (checks_ == nullptr) return;
    for (uint64_t at : checks_->group) on_group(at, group);
    uint64_t at = 0;
    // A run is a first place and a count of records lying one after another, so each place comes
    // from reading the record before it.
    for (const PendingChecks::Run &run : checks_->runs) {
      at = run.first;
      for (uint64_t i = 0; i < run.count; i++) {
        auto [number, next] = number_at_(at);
        items_.emplace_back(number, at);
        at = next;
      }
    }
    // A shuffled group's checks are met in any order.
    if (checks_->runs.size() == 1) at_hand_(checks_->runs[0].first, at);
    // Pairs sort by number and then by place, so checks of the same item stay in the order they
    // were spooled.
    if (!std::is_sorted(items_.begin(), items_.end()))
      std::sort(items_.begin(), items_.end());
  }
  void item(const record_store_item &item) override {
    if (checks_ == nullptr) return;
    const auto &items = items_;
    // Should the store ever give items out of order, search instead.
    if (next_ > 0 && items[next_ - 1].first >= item.number)
      next_ = static_cast<std::size_t>(
          std::lower_bound(items.begin(), items.end(),
                           std::make_pair(item.number, uint64_t{0})) -
          items.begin());
    while (next_ < items.size() && items[next_].first < item.number) next_++;
    // next_ stays on the first match. With checks for 3, 3 and 7, item 3 meets the first two while
    // next_ stays 0, and item 7 then moves it to 2.
    for (std::size_t at = next_;
         at < items.size() && items[at].first == item.number; at++)
      on_item(items[at].second, group_, item);
  }

  // The numbers of the items the group met last has checks for, rising.
  void numbers(std::vector<int32_t> &out) const {
    out.clear();
    // Equal numbers lie side by side in items_, so 3, 3, 7 gives 3, 7.
    for (const auto &entry : items_)
      if (out.empty() || out.back() != entry.first) out.push_back(entry.first);
  }

 private:
  std::map<GroupCode, CodeChecks> &by_code_;
  std::function<std::pair<int32_t, uint64_t>(uint64_t)> number_at_;
  std::function<void(uint64_t, uint64_t)> at_hand_;
  record_store_group group_{};
  const CodeChecks *checks_ = nullptr;
  std::vector<std::pair<int32_t, uint64_t>> items_;
  std::size_t next_ = 0;
};

// Gives the settler every group and, of a group with item checks, only the
// items they are about: a few searches instead of reading every item.
class ChosenItems : public StoreVisitor {
 public:
  ChosenItems(Settler &settler,
              decltype(&record_store_visit_items) visit_items,
              uint32_t handle)
      : settler_(settler), visit_items_(visit_items), handle_(handle) {}

  void group(const record_store_group &group) override {
    // The settler goes first, as its group() fills the list that numbers() reads.
    settler_.group(group);
    settler_.numbers(numbers_);
    if (!numbers_.empty())
      visit_items(visit_items_, handle_, group.id, numbers_, settler_);
  }
  void item(const record_store_item &) override {}

 private:
  Settler &settler_;
  decltype(&record_store_visit_items) visit_items_;
  uint32_t handle_;
  std::vector<int32_t> numbers_;
};

}  // namespace

// Gives nothing when the slot holds what the line meant, even if the field was not read whole.
// Otherwise the stored value picks the wording: with would_hold 123 and converted 12, a stored 12
// gives "holds", and a stored 7 gives "keeps", being neither of them.
std::optional<std::string> value_warning(const ValueFinding &finding,
                                         const record_store_item &item) {
  int32_t stored = item.values[finding.slot - 1];
  if (finding.would_hold && *finding.would_hold == stored) return std::nullopt;
  bool was_converted = finding.converted && *finding.converted == stored;
  return finding.problem + "; slot " + std::to_string(finding.slot) +
         (was_converted ? " holds " : " keeps ") +
         format_value(item.type, stored);
}

std::size_t PendingChecks::add(Kind kind, std::size_t line,
                               const std::string &file, std::size_t number,
                               const GroupCode &code, int32_t item_number,
                               const std::string &payload) {
  std::string record;
  put_number(record, static_cast<uint64_t>(kind));
  put_number(record, checks_);
  put_number(record, line);
  put_number(record, reinterpret_cast<uintptr_t>(&file));
  put_number(record, number);
  put_number(record, static_cast<uint32_t>(item_number));
  record += payload;
  uint64_t at = spool_.append(record);
  // The last group's entry is kept to save a search when checks for one group come in a row. A
  // std::map entry stays where it is when others are added, so last_ remains good until settle()
  // clears the map.
  if (last_ == nullptr || last_code_ != code) {
    last_ = &by_code_.try_emplace(code).first->second;
    last_code_ = code;
    // 0 means that no run is open, so this group's first item check starts one even if its record
    // directly follows another group's.
    run_end_ = 0;
  }
  if (kind == Kind::group) {
    last_->group.push_back(at);
  } else if (run_end_ != 0 && run_end_ == at) {
    last_->runs.back().count++;
  } else {
    last_->runs.push_back({at, 1});
  }
  // Where the next record begins if nothing comes between: 100 bytes at place 0 end at 108, with
  // the 8 bytes the spool adds. A group check leaves run_end_ alone, but its record takes that
  // place, so the next item check starts a new run.
  if (kind != Kind::group) run_end_ = at + sizeof(uint64_t) + record.size();
  return checks_++;
}

void PendingChecks::add_values(std::size_t line, const std::string &file,
                               std::size_t number, const GroupCode &code,
                               int32_t item_number,
                               std::vector<ValueFinding> findings) {
  std::string payload;
  // The count goes first, as it is what tells settle() where the findings end.
  put_number(payload, findings.size());
  for (const ValueFinding &finding : findings) {
    put_number(payload, static_cast<uint64_t>(finding.slot));
    put_text(payload, finding.problem);
    put_maybe(payload, finding.would_hold);
    put_maybe(payload, finding.converted);
  }
  add(Kind::values, line, file, number, code, item_number, payload);
}

std::size_t PendingChecks::add_existing_item(const std::string &file,
                                             std::size_t number,
                                             const GroupCode &code,
                                             const ItemSaid &said) {
  std::string payload;
  put_text(payload, said.text);
  put_maybe(payload, said.type);
  // Every slot is written, given or not, so the reader needs no count.
  for (const std::optional<int32_t> &value : said.values)
    put_maybe(payload, value);
  return add(Kind::item, 0, file, number, code, said.number, payload);
}

std::size_t PendingChecks::add_existing_group(const std::string &file,
                                              std::size_t number,
                                              const GroupCode &code,
                                              std::string text) {
  std::string payload;
  put_text(payload, text);
  return add(Kind::group, 0, file, number, code, 0, payload);
}


std::vector<PendingChecks::Difference> PendingChecks::settle(
    decltype(&record_store_visit) visit,
    decltype(&record_store_visit_items) visit_items, uint32_t handle,
    const std::function<void(const Warning &)> &on_warning) {
  // What the checks found goes to a spool of its own, each message with
  // its check's ticket, to be given out in line order after the walk,
  // whatever order the store walks in.  Most checks find nothing.
  RecordSpool found("the warnings that wait for the store");
  bool found_in_order = true;
  uint64_t last_ticket = 0;
  std::vector<Difference> differences;
  std::string record;
  auto fetch = [&](uint64_t at, RecordFields &fields) {
    spool_.read_at(at, record);
    // The fields are set up again after the read, since read_at() has just replaced the contents
    // of record.
    fields = RecordFields(record);
    return check_header(fields);
  };
  std::string numbered;
  Settler settler(by_code_, [&](uint64_t at) {
    spool_.read_at(at, numbered);
    RecordFields fields(numbered);
    return std::make_pair(check_header(fields).said.number,
                          at + sizeof(uint64_t) + numbered.size());
  }, [&](uint64_t first, uint64_t end) { spool_.keep_at_hand(first, end); });
  settler.on_group = [&](uint64_t at, const record_store_group &group) {
    RecordFields fields(record);
    Check check = fetch(at, fields);
    std::string_view said = fields.text();
    // A text shorter than the full width is passed over, as memcmp() would read past its end.
    if (said.size() < RECORD_STORE_TEXT_WIDTH ||
        std::memcmp(said.data(), group.text, RECORD_STORE_TEXT_WIDTH) == 0)
      return;
    differences.push_back(Difference{
        check.ticket, location(*check.file, check.number),
        "group " + quoted(without_padding(group.code, RECORD_STORE_CODE_WIDTH)),
        "holds " + quoted(view_of(group).text) + "; the line says " +
            quoted(without_padding(said.data(), said.size()))});
  };
  settler.on_item = [&](uint64_t at, const record_store_group &group,
                        const record_store_item &item) {
    RecordFields fields(record);
    Check check = fetch(at, fields);
    if (check.kind == static_cast<uint64_t>(Kind::values)) {
      uint64_t count = fields.number();
      for (uint64_t i = 0; i < count; i++) {
        ValueFinding finding;
        finding.slot = static_cast<int>(fields.number());
        finding.problem = std::string(fields.text());
        finding.would_hold = maybe(fields);
        finding.converted = maybe(fields);
        std::optional<std::string> warning = value_warning(finding, item);
        // Skips only after all four fields of the finding are read, so that the next finding
        // starts at its own slot.
        if (!warning) continue;
        std::string message;
        put_number(message, check.ticket);
        put_number(message, check.line);
        put_number(message, reinterpret_cast<uintptr_t>(check.file));
        put_number(message, check.number);
        put_text(message, *warning);
        // The walk need not follow the order of the lines: ticket 4 and then ticket 1 clears the
        // flag and calls for the sort below. Equal tickets are findings of one check, already in
        // order.
        if (check.ticket < last_ticket) found_in_order = false;
        last_ticket = check.ticket;
        found.append(message);
      }
      return;
    }
    ItemSaid &said = check.said;
    said.text = std::string(fields.text());
    said.type = maybe(fields);
    for (std::optional<int32_t> &value : said.values) value = maybe(fields);
    if (said.text.size() < RECORD_STORE_TEXT_WIDTH || !item_differs(said, item))
      return;
    // Without a type there is no telling how many values to show, so only the text is given.
    std::string line_side =
        said.type ? shown(unpadded(said.text), *said.type, said.values.data(),
                          nullptr)
                  : quoted(unpadded(said.text));
    differences.push_back(Difference{
        check.ticket, location(*check.file, check.number),
        "item " + quoted(without_padding(group.code, RECORD_STORE_CODE_WIDTH)) +
            " " + std::to_string(item.number),
        "holds " + shown(view_of(item).text, item.type, nullptr, item.values) +
            "; the line says " + line_side});
  };
  // Without visit_items the walk reads every item, and the settler passes over those that have no
  // check.
  if (visit_items != nullptr) {
    ChosenItems chosen(settler, visit_items, handle);
    walk_groups(visit, handle, chosen);
  } else {
    walk_store(visit, handle, settler);
  }

  auto give = [&](const std::string &message) {
    RecordFields fields(message);
    fields.number();  // the ticket
    Warning warning;
    warning.line = fields.number();
    const auto *file = reinterpret_cast<const std::string *>(
        static_cast<uintptr_t>(fields.number()));
    warning.where = location(*file, fields.number());
    warning.message = std::string(fields.text());
    on_warning(warning);
  };
  if (found_in_order) {
    RecordSpool::Reader reader = found.reader();
    while (reader.next(record)) give(record);
  } else {
    // Only the tickets and places, sorted; a ticket's messages keep their
    // order by place.
    std::vector<std::pair<uint64_t, uint64_t>> order;
    RecordSpool::Reader reader = found.reader();
    uint64_t at = 0;
    while (reader.next(record)) {
      // The ticket is the first field of a message, so nothing more of it is read here.
      order.emplace_back(RecordFields(record).number(), at);
      at += sizeof(uint64_t) + record.size();
    }
    std::sort(order.begin(), order.end());
    for (const auto &[ticket, place] : order) {
      found.read_at(place, record);
      give(record);
    }
  }
  // Differences were found in the store's order; this puts them in the order in which their checks
  // were added.
  std::stable_sort(differences.begin(), differences.end(),
                   [](const Difference &a, const Difference &b) {
                     return a.ticket < b.ticket;
                   });
  by_code_.clear();
  // last_ pointed into the map just cleared. Null makes the next add() look its group up again,
  // even when last_code_ still matches.
  last_ = nullptr;
  run_end_ = 0;
  checks_ = 0;
  spool_.clear();
  return differences;
}
