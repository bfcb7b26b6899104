/*
 * Picks the writer for a format; table leaves the switch for the final return, which would also
 * serve a value outside the enumerators.
 */
#include "dump_writer.h"

std::unique_ptr<DumpWriter> make_dump_writer(DumpFormat format,
                                             CsvBytes csv_bytes,
                                             std::ostream &out) {
  switch (format) {
    case DumpFormat::csv:
      return make_csv_writer(csv_bytes, out);
    case DumpFormat::json:
      return make_json_writer(out);
    case DumpFormat::script:
      return make_script_writer(out);
    case DumpFormat::table:
      break;
  }
  return make_table_writer(out);
}
