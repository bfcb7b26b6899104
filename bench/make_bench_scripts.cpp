// make_bench_scripts GROUPS ITEMS DIR
//
// Writes one benchmark data set into DIR (which must exist):
//   script.upd   the update script, GROUPS * (ITEMS + 1) lines
//   script.sql   the same data as one SQL transaction for the sqlite3 shell
//   records.tsv  the same data pre-parsed, one record a line
//   schema.sql   the tables the SQLite yardsticks load into
//   shuffled.upd the update script with the items of each group shuffled
//   update.upd   the update script with 1% new items at random places
//   records.bin  the records for the durable ceiling (ceiling_records.h)
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_records.h"
#include "ceiling_records.h"

namespace {

std::ofstream open_output(const std::string &path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  return out;
}

int parse_count(const char *text) {
  char *end;
  long value = std::strtol(text, &end, 10);
  if (*text == '\0' || *end != '\0' || value < 0 || value > 10000000)
    throw std::invalid_argument(std::string("not a count: ") + text);
  return static_cast<int>(value);
}

template <typename T>
void write_raw(std::ofstream &out, const T &record) {
  out.write(reinterpret_cast<const char *>(&record), sizeof record);
}

void copy_field(char *to, size_t width, const std::string &from) {
  std::memset(to, ' ', width);
  std::memcpy(to, from.data(), std::min(width, from.size()));
}

// Groups come before items in records.bin, so the items wait in memory.
void write_records_bin(const bench::ScriptShape &shape, std::ofstream &out) {
  std::vector<ceiling_group> groups;
  std::vector<ceiling_item> items;
  bench::for_each_record(
      shape,
      [&](const bench::GroupRecord &group) {
        ceiling_group record;
        copy_field(record.code, sizeof record.code, group.code);
        copy_field(record.text, sizeof record.text, group.text);
        groups.push_back(record);
      },
      [&](const bench::ItemRecord &item) {
        ceiling_item record;
        record.group = static_cast<uint32_t>(groups.size());
        record.number = item.number;
        record.type = item.type;
        for (int slot = 0; slot < RECORD_STORE_VALUE_COUNT; slot++)
          record.values[slot] = item.kept[static_cast<size_t>(slot)];
        copy_field(record.text, sizeof record.text, item.text);
        items.push_back(record);
      });
  write_raw(out, ceiling_header{static_cast<uint32_t>(groups.size()),
                                static_cast<uint32_t>(items.size())});
  for (const ceiling_group &group : groups) write_raw(out, group);
  for (const ceiling_item &item : items) write_raw(out, item);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 4) {
    std::cerr << "usage: make_bench_scripts GROUPS ITEMS DIR\n";
    return 2;
  }
  try {
    bench::ScriptShape shape{parse_count(argv[1]), parse_count(argv[2])};
    std::string dir = argv[3];
    std::ofstream script = open_output(dir + "/script.upd");
    std::ofstream sql = open_output(dir + "/script.sql");
    std::ofstream tsv = open_output(dir + "/records.tsv");
    open_output(dir + "/schema.sql") << bench::kSchemaSql;

    sql << bench::kSchemaSql << "BEGIN;\n";
    bench::GroupRecord current;
    bench::for_each_record(
        shape,
        [&](const bench::GroupRecord &group) {
          current = group;
          script << bench::update_line(group) << '\n';
          sql << bench::sql_statement(group) << '\n';
          tsv << bench::tsv_line(group) << '\n';
        },
        [&](const bench::ItemRecord &item) {
          script << bench::update_line(item) << '\n';
          sql << bench::sql_statement(current, item) << '\n';
          tsv << bench::tsv_line(item) << '\n';
        });
    sql << "COMMIT;\n";

    std::ofstream shuffled = open_output(dir + "/shuffled.upd");
    std::ofstream update = open_output(dir + "/update.upd");
    bench::for_each_variant_line(
        shape, bench::ScriptVariant::shuffled_items,
        [&](const std::string &line) { shuffled << line << '\n'; });
    bench::for_each_variant_line(
        shape, bench::ScriptVariant::new_items,
        [&](const std::string &line) { update << line << '\n'; });
    std::ofstream records = open_output(dir + "/records.bin");
    write_records_bin(shape, records);

    if (!script.flush() || !sql.flush() || !tsv.flush() || !shuffled.flush() ||
        !update.flush() || !records.flush())
      throw std::runtime_error("cannot write into " + dir);
  } catch (const std::exception &e) {
    std::cerr << "make_bench_scripts: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
