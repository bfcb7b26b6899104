// dump --format table: one row per group, followed by one per item, in
// columns measured on a first walk so that they line up however wide the
// store's contents are.
//
//   GROUP  ITEM  TYPE  VALUES      TEXT
//   FRUIT                          Fruit and vegetables
//             1     3  0x0000001F  Apple
#include <algorithm>
#include <string>

#include "dump_writer.h"
#include "store/stored_record.h"
#include "text_bytes.h"

namespace {

// Uses the same methods for both walks, with measuring_ choosing between widening the columns and
// printing rows. Both walks must show the same records, or a row could be wider than its column.
class TableWriter : public DumpWriter {
 public:
  explicit TableWriter(std::ostream &out) : out_(out) {}

  int passes() const override { return 2; }

  void begin_pass(int pass) override {
    measuring_ = pass == 0;
    // The heading waits for the second walk, when the widths are final.
    if (!measuring_) row("GROUP", "ITEM", "TYPE", "VALUES", "TEXT");
  }

  void group(const record_store_group &record) override {
    GroupView group = view_of(record);
    std::string code = printable(group.code);
    // The group's text is not measured, because the last column needs no padding.
    if (measuring_)
      code_width_ = std::max(code_width_, display_width(code));
    else
      row(code, "", "", "", printable(group.text));
  }

  void item(const record_store_item &record) override {
    ItemView item = view_of(record);
    std::string number = std::to_string(item.number);
    std::string values = format_values(item, " ");
    if (measuring_) {
      number_width_ = std::max(number_width_, number.size());
      values_width_ = std::max(values_width_, values.size());
    } else {
      row("", number, std::to_string(item.type), values, printable(item.text));
    }
  }

 private:
  static std::string pad(const std::string &text, std::size_t width,
                         bool right) {
    std::size_t shown = display_width(text);
    // The test keeps the unsigned subtraction from wrapping when text is wider than its column;
    // such text gets no fill. FRUIT in a column of 8 gets 3 spaces.
    std::string fill(shown < width ? width - shown : 0, ' ');
    return right ? fill + text : text + fill;
  }

  void row(const std::string &code, const std::string &number,
           const std::string &type, const std::string &values,
           const std::string &text) {
    // With values 10 wide and the other columns at their least, TEXT starts after 5+2+4+2+4+2+10+2
    // = 31 columns.
    std::string line = pad(code, code_width_, false) + "  " +
                       pad(number, number_width_, true) + "  " +
                       pad(type, kTypeWidth, true) + "  " +
                       pad(values, values_width_, false) + "  " + text;
    // For a line of spaces only, npos + 1 wraps to 0 and the whole line is erased.
    line.erase(line.find_last_not_of(' ') + 1);
    out_ << line << '\n';
  }

  static constexpr std::size_t kTypeWidth = 4;  // "TYPE"
  std::ostream &out_;
  bool measuring_ = true;
  // The widths start at the length of their headings, so these fit even when the store is empty.
  std::size_t code_width_ = 5;    // "GROUP"
  std::size_t number_width_ = 4;  // "ITEM"
  std::size_t values_width_ = 6;  // "VALUES"
};

}  // namespace

std::unique_ptr<DumpWriter> make_table_writer(std::ostream &out) {
  return std::make_unique<TableWriter>(out);
}
