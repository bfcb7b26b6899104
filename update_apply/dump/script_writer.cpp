// dump --format script: an update script that, applied to an empty store,
// recreates what the store holds.
//
//   ADD_GROUP "FRUIT","Fruit and vegetables"
//   ADD_ITEM 1,"Apple",3,0x0000001F
//
// A text is written between double quotes as it is stored, less its pad
// spaces.  A group text that ends in a line end (it came from a quote left
// open at the end of a line) is written the same way: as a quote left open,
// the text's own line end ending the line.  Some contents have no script
// that would recreate them (the plug-in could not have stored them, but
// another writer might have): a double quote or NUL in a field, a line end
// anywhere else, a leading space, a number too wide for its script field.
// The first walk looks for those, so that nothing is written when one is
// found, and the refusal names the record and the formats that show it.
#include <string>

#include "dump_writer.h"
#include "store/stored_record.h"
#include "text_bytes.h"

namespace {

// The plug-in reads numbers into fields of this many characters.
constexpr std::size_t kNumberFieldWidth = 10;

enum class LineEnd { refused, allowed_last };

// Why bytes cannot be written between quotes, or "" when they can.
std::string quoting_problem(std::string_view bytes, LineEnd line_end) {
  if (bytes.find('"') != std::string_view::npos)
    return "it holds a double quote";
  if (bytes.find('\0') != std::string_view::npos) return "it holds a NUL byte";
  std::size_t newline = bytes.find('\n');
  if (newline != std::string_view::npos &&
      (line_end == LineEnd::refused || newline + 1 != bytes.size()))
    return "it holds a line end";
  if (!bytes.empty() && bytes[0] == ' ') return "it begins with a space";
  return "";
}

std::string number_problem(int32_t number) {
  if (std::to_string(number).size() > kNumberFieldWidth)
    return "it is wider than a script field (" +
           std::to_string(kNumberFieldWidth) + " characters)";
  return "";
}

class ScriptWriter : public DumpWriter {
 public:
  explicit ScriptWriter(std::ostream &out) : out_(out) {}

  int passes() const override { return 2; }
  void begin_pass(int pass) override { checking_ = pass == 0; }

  void group(const record_store_group &record) override {
    GroupView group = view_of(record);
    group_name_ = "group \"" + printable(group.code) + "\"";
    if (checking_) {
      refuse_if(quoting_problem(group.code, LineEnd::refused), "its code");
      refuse_if(quoting_problem(group.text, LineEnd::allowed_last), "its text");
      return;
    }
    out_ << "ADD_GROUP \"" << group.code << "\",\"" << group.text;
    bool open_quote = !group.text.empty() && group.text.back() == '\n';
    if (!open_quote) out_ << "\"\n";
  }

  void item(const record_store_item &record) override {
    ItemView item = view_of(record);
    if (checking_) {
      std::string name = "item " + std::to_string(item.number);
      refuse_if(number_problem(item.number), name + ": its number");
      refuse_if(quoting_problem(item.text, LineEnd::refused),
                name + ": its text");
      if (item.type < 1 || item.type > 6)
        refuse_if("no script gives an item this type",
                  name + ": its value type " + std::to_string(item.type));
      if (!record_store_values_are_hex(item.type))
        for (int i = 0; i < item.value_count; i++)
          refuse_if(number_problem(item.values[i]),
                    name + ": its value " + std::to_string(item.values[i]));
      return;
    }
    out_ << "ADD_ITEM " << item.number << ",\"" << item.text << "\","
         << item.type;
    if (item.value_count > 0) out_ << ',' << format_values(item, ",");
    out_ << '\n';
  }

 private:
  void refuse_if(const std::string &problem, const std::string &what) {
    if (problem.empty()) return;
    throw DumpError("cannot write the store as a script: " + group_name_ +
                    ", " + what + ": " + problem +
                    "; --format json or --format csv shows it");
  }

  std::ostream &out_;
  bool checking_ = true;
  std::string group_name_;
};

}  // namespace

std::unique_ptr<DumpWriter> make_script_writer(std::ostream &out) {
  return std::make_unique<ScriptWriter>(out);
}
