/*
 * Generates reproducible catalogue records from a seeded generator and renders each as a script
 * line, an SQL statement or a tab-separated line. for_each_record is the common source: it draws a
 * group, hands it to a callback, then draws that group's items, so the plain script and its
 * variants start from identical records. An item carries its values twice: value_fields as spelled
 * in the script, and kept as the resulting integers, which the SQL and tab-separated forms use.
 * Draws inside for_each_record share one sequence, so adding, removing or reordering a draw
 * changes the records after it.
 */
#include "bench_records.h"

#include <cstdio>
#include <set>
#include <stdexcept>

namespace bench {
namespace {

// A three-letter prefix and a group number of up to five digits fill this exactly, as in
// "VLV99999". With longer prefixes or a higher group limit, padded would cut codes short and they
// could collide.
constexpr size_t kCodeWidth = 8;
constexpr size_t kTextWidth = 80;

// splitmix64: the same sequence on every platform, unlike <random>'s
// distributions.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t next() {
    // Unsigned arithmetic wraps modulo 2^64, which the sequence relies on here and in the
    // multiplications below.
    uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }
  // Yields 0 to n - 1. n must be above 0: zero divides by zero, and a negative n converts to a
  // huge unsigned divisor.
  int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
  // Both ends are included: between(1, 4) is 1 + below(4), so 1 to 4.
  int between(int low, int high) { return low + below(high - low + 1); }
  template <size_t N>
  const char *pick(const char *const (&words)[N]) { return words[below(N)]; }

 private:
  uint64_t state_;
};

struct Family {
  const char *prefix;
  const char *name;
};

const Family kFamilies[] = {
    {"VLV", "Valves"},   {"PMP", "Pumps"},     {"SNS", "Sensors"},
    {"CBL", "Cables"},   {"BRG", "Bearings"},  {"FLT", "Filters"},
    {"SEL", "Seals"},    {"MTR", "Motors"},    {"RLY", "Relays"},
    {"FST", "Fasteners"}, {"HSE", "Hoses"},    {"PNL", "Panels"}};

const char *const kSeries[] = {"standard range", "heavy duty", "marine",
                               "food grade", "high temperature",
                               "spare parts", "legacy series 4",
                               "explosion proof, zone 1"};
const char *const kQualifiers[] = {"upper", "lower", "left", "right", "inner",
                                   "outer", "front", "rear", "main", "spare"};
const char *const kNouns[] = {
    "relief valve", "check valve", "impeller", "housing", "shaft seal",
    "ball bearing", "pressure sensor", "temperature probe", "cable gland",
    "terminal block", "filter cartridge", "gasket", "O-ring", "hose clamp",
    "coupling", "flange", "bracket", "cover plate", "relay", "fuse",
    "limit switch", "motor mount", "hex bolt", "lock nut", "washer", "spring"};
const char *const kMaterials[] = {"steel", "stainless steel", "brass",
                                  "bronze", "PTFE", "EPDM", "nitrile",
                                  "aluminium", "cast iron", "polyamide"};
const char *const kSizes[] = {"M6", "M8", "M10 x 30", "12 mm", "DN 25",
                              "DN 50", "1/2 inch", "3/4 inch", "24 V DC",
                              "230 V AC", "4-20 mA", "0-10 bar", "IP67"};
const char *const kSuffixes[] = {"rev. A", "rev. B", "kit of 10", "pair",
                                 "replaces older part", "see drawing 114-2",
                                 "not for potable water", "pre-greased"};

// Joins pieces with ", " while they fit in the text width.
std::string joined(const std::vector<std::string> &pieces) {
  std::string text;
  for (const std::string &piece : pieces) {
    size_t extra = (text.empty() ? 0 : 2) + piece.size();
    // The first piece that does not fit ends the text, even if a later one would fit. "Temperature
    // probe, upper", "stainless steel", "M10 x 30" and "not for potable water" make 74 bytes;
    // another "230 V AC" would need 84, so it and anything after it are dropped.
    if (text.size() + extra > kTextWidth) break;
    if (!text.empty()) text += ", ";
    text += piece;
  }
  return text;
}

std::string item_text(Random &random) {
  std::string noun = random.pick(kNouns);
  // Changes the local copy, not the table. "O-ring" already starts with a capital and passes
  // unchanged.
  if (noun[0] >= 'a' && noun[0] <= 'z') noun[0] = static_cast<char>(noun[0] - 'a' + 'A');
  std::vector<std::string> pieces;
  // Noun and qualifier form one piece, so joined keeps or drops them together.
  if (random.below(2) == 0)
    pieces.push_back(noun + ", " + random.pick(kQualifiers));
  else
    pieces.push_back(noun);
  pieces.emplace_back(random.pick(kMaterials));
  pieces.emplace_back(random.pick(kSizes));
  if (random.below(3) == 0) pieces.emplace_back(random.pick(kSuffixes));
  if (random.below(4) == 0) pieces.emplace_back(random.pick(kSizes));
  if (random.below(6) == 0) pieces.emplace_back(random.pick(kSuffixes));
  return joined(pieces);
}

std::string hex_field(uint32_t value, Random &random) {
  static const char *const kForms[] = {"%X", "0x%X", "%x", "0X%X"};
  // The longest result is "0x" with eight digits and the terminator, 11 bytes.
  char text[16];
  std::snprintf(text, sizeof text, kForms[random.below(4)], value);
  return text;
}

// Fills in the item's type and values; slots are the plug-in's value slots,
// which carry over from one item to the next.
void add_values(ItemRecord &item, Random &random, std::array<int32_t, 3> &slots) {
  item.type = random.between(1, 6);
  // Slots the type does not use are kept as 0, although slots itself may still hold older values
  // there.
  item.kept = {0, 0, 0};
  switch (item.type) {
    case 3:
    case 4: {
      // One value in 16 spans the full 32 bits; the rest stay below 0x10000. Full-width values can
      // turn negative when stored as int32_t: FFFFFFFF is kept as -1.
      uint32_t bits = random.below(16) == 0 ? static_cast<uint32_t>(random.next())
                                            : static_cast<uint32_t>(random.below(0x10000));
      item.value_fields.push_back(hex_field(bits, random));
      slots[0] = static_cast<int32_t>(bits);
      item.kept[0] = slots[0];
      break;
    }
    case 5:
      slots[0] = random.between(-100000, 100000);
      item.value_fields.push_back(std::to_string(slots[0]));
      item.kept[0] = slots[0];
      break;
    case 6: {
      // A quarter of these items give only one or two values. After "10,20,30", a type 5 item of
      // -12 keeps {-12, 0, 0} but leaves slots at {-12, 20, 30}, so a following type 6 item with
      // just 7 keeps {7, 20, 30}.
      int count = random.below(4) == 0 ? random.between(1, 2) : 3;
      for (int slot = 0; slot < count; slot++) {
        slots[slot] = random.between(-1000, 1000000);
        item.value_fields.push_back(std::to_string(slots[slot]));
      }
      item.kept = slots;
      break;
    }
    default:
      break;
  }
}

std::string padded(const std::string &text, size_t width) {
  std::string out = text;
  // resize also truncates, so callers must pass text no longer than width if nothing is to be
  // lost.
  out.resize(width, ' ');
  return out;
}

std::string sql_quoted(const std::string &text) {
  std::string out = "'";
  for (char c : text) {
    // SQL writes a quote inside a literal as two: it's becomes 'it''s'.
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

}  // namespace

void for_each_record(const ScriptShape &shape,
                     const std::function<void(const GroupRecord &)> &on_group,
                     const std::function<void(const ItemRecord &)> &on_item) {
  if (shape.groups < 1 || shape.groups > 99999 || shape.items_per_group < 0)
    throw std::invalid_argument("groups must be 1 to 99999, items 0 or more");
  // The seed depends on the item count alone, so a shape with more groups but equally large ones
  // begins with the same records as a smaller shape.
  Random random(0x5EED0000u + static_cast<uint64_t>(shape.items_per_group));
  // Declared outside the group loop because slot values carry over from one group's items to the
  // next group's.
  std::array<int32_t, 3> slots = {0, 0, 0};
  for (int g = 1; g <= shape.groups; g++) {
    const Family &family = kFamilies[random.below(std::size(kFamilies))];
    GroupRecord group;
    group.code = family.prefix + std::to_string(g);
    group.text = std::string(family.name) + ", " + random.pick(kSeries);
    on_group(group);

    int32_t number = 0;
    for (int i = 0; i < shape.items_per_group; i++) {
      ItemRecord item;
      // Steps of 1 to 4 keep numbers unique and rising within the group, and leave gaps that the
      // new_items variant can fill.
      number += random.between(1, 4);
      item.number = number;
      item.text = item_text(random);
      add_values(item, random, slots);
      on_item(item);
    }
  }
}

std::vector<std::string> update_script_lines(const ScriptShape &shape) {
  std::vector<std::string> lines;
  lines.reserve(static_cast<size_t>(shape.groups) *
                (static_cast<size_t>(shape.items_per_group) + 1));
  for_each_record(
      shape, [&](const GroupRecord &group) { lines.push_back(update_line(group)); },
      [&](const ItemRecord &item) { lines.push_back(update_line(item)); });
  return lines;
}

int64_t new_items_variant_size(const ScriptShape &shape) {
  // Widened before multiplying, so the product is computed in 64 bits. The division below rounds
  // down: 250 items become 252, and 99 stay 99.
  int64_t items = static_cast<int64_t>(shape.groups) * shape.items_per_group;
  return items + items / 100;
}

void for_each_variant_line(const ScriptShape &shape, ScriptVariant variant,
                           const std::function<void(const std::string &)> &on_line) {
  // A separate generator, so the variant's draws do not disturb the base records.
  Random random(0xD1CE0000u + static_cast<uint64_t>(variant));
  std::vector<int> new_in_group(static_cast<size_t>(shape.groups), 0);
  if (variant == ScriptVariant::new_items)
    for (int64_t n = new_items_variant_size(shape) -
                     static_cast<int64_t>(shape.groups) * shape.items_per_group;
         n > 0; n--)
      new_in_group[static_cast<size_t>(random.below(shape.groups))]++;

  std::vector<ItemRecord> items;
  int group_index = -1;
  auto end_group = [&]() {
    // The first group has no predecessor to write out.
    if (group_index < 0) return;
    if (variant == ScriptVariant::shuffled_items) {
      // Fisher-Yates shuffle: each pass swaps the last unsettled item with one at or before it.
      // Groups of zero or one item are left alone.
      for (size_t i = items.size(); i > 1; i--)
        std::swap(items[i - 1], items[static_cast<size_t>(random.below(static_cast<int>(i)))]);
    } else {
      std::set<int32_t> taken;
      for (const ItemRecord &item : items) taken.insert(item.number);
      // Must be read before the insertions below, while the last item still has the highest
      // number.
      int32_t highest = items.empty() ? 0 : items.back().number;
      // update_line writes value_fields and not kept, so what these slots hold never reaches the
      // output.
      std::array<int32_t, 3> slots = {0, 0, 0};
      for (int n = new_in_group[static_cast<size_t>(group_index)]; n > 0; n--) {
        ItemRecord item;
        // Redraws until the number is new to the group, which needs a free one between 1 and
        // highest + 4; at least four are free at the start.
        do item.number = random.between(1, highest + 4);
        while (!taken.insert(item.number).second);
        item.text = item_text(random);
        add_values(item, random, slots);
        // The + 1 lets the new item also land after the last one.
        items.insert(items.begin() + random.below(static_cast<int>(items.size()) + 1),
                     std::move(item));
      }
    }
    for (const ItemRecord &item : items) on_line(update_line(item));
    items.clear();
  };
  for_each_record(
      shape,
      [&](const GroupRecord &group) {
        // Item lines do not name their group, so the previous group's items must be written before
        // this group's line, and before group_index moves on.
        end_group();
        group_index++;
        on_line(update_line(group));
      },
      [&](const ItemRecord &item) { items.push_back(item); });
  // No further group follows to trigger the last group's output.
  end_group();
}

std::string update_line(const GroupRecord &group) {
  // Nothing is escaped, so codes and texts must not contain a double quote; the word tables have
  // none.
  return "ADD_GROUP \"" + group.code + "\",\"" + group.text + "\"";
}

std::string update_line(const ItemRecord &item) {
  std::string line = "ADD_ITEM " + std::to_string(item.number) + ",\"" +
                     item.text + "\"," + std::to_string(item.type);
  for (const std::string &value : item.value_fields) line += "," + value;
  return line;
}

const char kSchemaSql[] =
    "CREATE TABLE IF NOT EXISTS groups(\n"
    "  id INTEGER PRIMARY KEY,\n"
    "  code TEXT NOT NULL UNIQUE,\n"
    "  text TEXT NOT NULL);\n"
    "CREATE TABLE IF NOT EXISTS items(\n"
    "  group_id INTEGER NOT NULL REFERENCES groups(id),\n"
    "  number INTEGER NOT NULL,\n"
    "  text TEXT NOT NULL,\n"
    "  type INTEGER NOT NULL,\n"
    "  value0 INTEGER NOT NULL,\n"
    "  value1 INTEGER NOT NULL,\n"
    "  value2 INTEGER NOT NULL,\n"
    "  PRIMARY KEY(group_id, number));\n";

std::string sql_statement(const GroupRecord &group) {
  // OR IGNORE skips a code that is already present, so loading the same data twice adds no rows.
  return "INSERT OR IGNORE INTO groups(code, text) VALUES(" +
         sql_quoted(padded(group.code, kCodeWidth)) + ", " +
         sql_quoted(padded(group.text, kTextWidth)) + ");";
}

std::string sql_statement(const GroupRecord &group, const ItemRecord &item) {
  // The lookup must use the padded code, as that is what the groups table holds. If the group is
  // absent, the subquery gives NULL, which breaks NOT NULL, and OR IGNORE silently skips the item.
  // Values are positional and must follow the column order in kSchemaSql.
  return "INSERT OR IGNORE INTO items VALUES((SELECT id FROM groups WHERE code = " +
         sql_quoted(padded(group.code, kCodeWidth)) + "), " +
         std::to_string(item.number) + ", " +
         sql_quoted(padded(item.text, kTextWidth)) + ", " +
         std::to_string(item.type) + ", " + std::to_string(item.kept[0]) +
         ", " + std::to_string(item.kept[1]) + ", " +
         std::to_string(item.kept[2]) + ");";
}

std::string tsv_line(const GroupRecord &group) {
  return "G\t" + padded(group.code, kCodeWidth) + "\t" +
         padded(group.text, kTextWidth);
}

std::string tsv_line(const ItemRecord &item) {
  // Values come from kept, in decimal: a type 3 item spelled "0x1F" ends in 31, 0, 0.
  return "I\t" + std::to_string(item.number) + "\t" +
         padded(item.text, kTextWidth) + "\t" + std::to_string(item.type) +
         "\t" + std::to_string(item.kept[0]) + "\t" +
         std::to_string(item.kept[1]) + "\t" + std::to_string(item.kept[2]);
}

}  // namespace bench
