// The records of a benchmark script, and the forms they are written in.
//
// A shape of G groups with I items each always yields the same records, in
// the same order: each group followed by its items.  Codes are unique, item
// numbers rise within a group, texts read like a parts catalogue, and every
// value type 1 to 6 occurs, hexadecimal values both with and without "0x".
//
// Each record is written in three forms that load the same data:
//   - an update-script line, for update-apply;
//   - an SQL statement, for the sqlite3 shell;
//   - a tab-separated line, for the loaders that take their records
//     pre-parsed (the minimal C loader and the Python script).
// The SQL and tab-separated forms carry what the store keeps: the code and
// the texts padded with spaces to their full width, and the three values as
// the store reads them back (see record_store_host.h).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace bench {

struct ScriptShape {
  int groups;
  int items_per_group;
};

struct GroupRecord {
  std::string code;  // at most 8 bytes, unpadded
  std::string text;  // at most 80 bytes, unpadded
};

struct ItemRecord {
  int32_t number;
  std::string text;  // at most 80 bytes, unpadded
  int32_t type;      // 1 to 6
  // The value fields as the script line writes them: "1F", "0x1F", "-12".
  std::vector<std::string> value_fields;
  // The values as the store keeps them.  A type 6 line with fewer than three
  // values leaves the other slots as the item before it did.
  std::array<int32_t, 3> kept;
};

// Calls on_group and on_item for every record of the shape, in order.
void for_each_record(const ScriptShape &shape,
                     const std::function<void(const GroupRecord &)> &on_group,
                     const std::function<void(const ItemRecord &)> &on_item);

// The lines of the shape's update script, without line ends.
std::vector<std::string> update_script_lines(const ScriptShape &shape);

// Other scripts over the same records, line by line without line ends:
// shuffled_items has the items of every group in random order; new_items
// adds one item for every hundred, each in a random group at a random place
// and with a number the group does not have.
enum class ScriptVariant { shuffled_items, new_items };
void for_each_variant_line(const ScriptShape &shape, ScriptVariant variant,
                           const std::function<void(const std::string &)> &on_line);
// How many items the new_items variant holds in all.
int64_t new_items_variant_size(const ScriptShape &shape);

std::string update_line(const GroupRecord &group);
std::string update_line(const ItemRecord &item);

// The tables every SQLite yardstick loads into: a rowid table of groups with
// a unique code and a rowid table of items keyed by (group_id, number).
extern const char kSchemaSql[];

// One statement each, ending in ";".  The item finds its group by code.
std::string sql_statement(const GroupRecord &group);
std::string sql_statement(const GroupRecord &group, const ItemRecord &item);

// "G\tcode\ttext" and "I\tnumber\ttext\ttype\tvalue\tvalue\tvalue".
std::string tsv_line(const GroupRecord &group);
std::string tsv_line(const ItemRecord &item);

}  // namespace bench
