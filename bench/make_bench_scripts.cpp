// make_bench_scripts GROUPS ITEMS DIR
//
// Writes one benchmark data set into DIR (which must exist):
//   script.upd   the update script, GROUPS * (ITEMS + 1) lines
//   script.sql   the same data as one SQL transaction for the sqlite3 shell
//   records.tsv  the same data pre-parsed, one record a line
//   schema.sql   the tables the SQLite yardsticks load into
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>

#include "bench_records.h"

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

    if (!script.flush() || !sql.flush() || !tsv.flush())
      throw std::runtime_error("cannot write into " + dir);
  } catch (const std::exception &e) {
    std::cerr << "make_bench_scripts: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
