// dump --format csv, after RFC 4180: a header row, CRLF after every row,
// and a field in double quotes (its quotes doubled) when it holds a comma,
// a double quote, CR or LF.  One row per item, carrying its group's code
// and text; a group without items gets one row with the item columns
// empty.  Every column holds one kind of thing: numbers are decimal, the
// hexadecimal types' values unsigned.  Codes and texts are UTF-8 with
// escapes (escaped_bytes), or with --csv-bytes=raw the bytes as stored.
#include <string>

#include "dump_writer.h"
#include "store/stored_record.h"
#include "text_bytes.h"

namespace {

// A CSV field: as it is, or in double quotes when it must be.
std::string csv_field(const std::string &bytes) {
  if (bytes.find_first_of(",\"\r\n") == std::string::npos) return bytes;
  std::string field = "\"";
  for (char c : bytes) {
    if (c == '"') field += '"';
    field += c;
  }
  field += '"';
  return field;
}

class CsvWriter : public DumpWriter {
 public:
  CsvWriter(CsvBytes bytes, std::ostream &out) : bytes_(bytes), out_(out) {
    out_ << "group_code,group_text,item_number,item_text,value_type,"
            "value_1,value_2,value_3\r\n";
  }

  void group(const record_store_group &record) override {
    end_group();
    GroupView group = view_of(record);
    group_fields_ = field(group.code) + "," + field(group.text);
    in_group_ = true;
    group_has_items_ = false;
  }

  void item(const record_store_item &record) override {
    ItemView item = view_of(record);
    group_has_items_ = true;
    out_ << group_fields_ << ',' << item.number << ',' << field(item.text)
         << ',' << item.type;
    for (int i = 0; i < RECORD_STORE_VALUE_COUNT; i++) {
      out_ << ',';
      if (i < item.value_count) out_ << value_number(item.type, item.values[i]);
    }
    out_ << "\r\n";
  }

  void finish() override { end_group(); }

 private:
  std::string field(std::string_view bytes) const {
    return csv_field(bytes_ == CsvBytes::raw ? std::string(bytes)
                                             : escaped_bytes(bytes));
  }

  void end_group() {
    if (in_group_ && !group_has_items_) out_ << group_fields_ << ",,,,,,\r\n";
    in_group_ = false;
  }

  CsvBytes bytes_;
  std::ostream &out_;
  std::string group_fields_;
  bool in_group_ = false;
  bool group_has_items_ = false;
};

}  // namespace

std::unique_ptr<DumpWriter> make_csv_writer(CsvBytes bytes, std::ostream &out) {
  return std::make_unique<CsvWriter>(bytes, out);
}
