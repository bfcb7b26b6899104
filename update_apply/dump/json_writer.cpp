// dump --format json:
//
//   {"groups":[
//     {"code":"FRUIT","text":"Fruit","items":[
//       {"number":1,"text":"Apple","type":3,"values":[31]}
//     ]},
//     {"code":"CAF\uFFFD","code_hex":"434146c9","text":"Caf\uFFFD",
//      "text_hex":"436166e9","items":[]}
//   ]}
//
// written as the walk goes, so a large store needs no more memory than a
// small one.  A code or text is always a string, each byte that is not
// part of well-formed UTF-8 shown as U+FFFD; only where that is not the
// exact bytes, a companion "code_hex" or "text_hex" holds them.  Values are
// numbers by value_number(), only those the type gives a meaning to.
#include <nlohmann/json.hpp>

#include "dump_writer.h"
#include "store/stored_record.h"
#include "text_bytes.h"

namespace {

using Json = nlohmann::ordered_json;

// "name":"..." and, where the string is not exact, "name_hex":"...".
void add_text(Json &object, const std::string &name, std::string_view bytes) {
  if (is_valid_utf8(bytes)) {
    object[name] = std::string(bytes);
    return;
  }
  object[name] = utf8_with_replacements(bytes);
  object[name + "_hex"] = hex_digits(bytes);
}

class JsonWriter : public DumpWriter {
 public:
  explicit JsonWriter(std::ostream &out) : out_(out) {
    out_ << "{\"groups\":[";
  }

  void group(const record_store_group &record) override {
    end_group();
    GroupView group = view_of(record);
    Json object = Json::object();
    add_text(object, "code", group.code);
    add_text(object, "text", group.text);
    // The items follow as they come, so the object is left open.
    std::string members = object.dump();
    members.pop_back();
    out_ << (groups_ == 0 ? "\n" : ",\n") << "  " << members
         << ",\"items\":[";
    groups_++;
    items_ = 0;
  }

  void item(const record_store_item &record) override {
    ItemView item = view_of(record);
    Json values = Json::array();
    for (int i = 0; i < item.value_count; i++)
      values.push_back(value_number(item.type, item.values[i]));
    Json object = {{"number", item.number}};
    add_text(object, "text", item.text);
    object["type"] = item.type;
    object["values"] = values;
    out_ << (items_ == 0 ? "\n" : ",\n") << "    " << object.dump();
    items_++;
  }

  void finish() override {
    end_group();
    out_ << (groups_ == 0 ? "" : "\n") << "]}\n";
  }

 private:
  void end_group() {
    if (groups_ == 0) return;
    out_ << (items_ == 0 ? "" : "\n  ") << "]}";
  }

  std::ostream &out_;
  std::size_t groups_ = 0;
  std::size_t items_ = 0;
};

}  // namespace

std::unique_ptr<DumpWriter> make_json_writer(std::ostream &out) {
  return std::make_unique<JsonWriter>(out);
}
