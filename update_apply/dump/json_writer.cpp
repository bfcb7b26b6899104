// dump --format json:
//
//   {"groups":[
//     {"code":"FRUIT","text":"Fruit","items":[
//       {"number":1,"text":"Apple","type":3,"values":[31]}
//     ]}
//   ]}
//
// written as the walk goes, so a large store needs no more memory than a
// small one.  A code or text that is well-formed UTF-8 is a JSON string;
// any other is {"bytes": [...]}, each byte a number from 0 to 255, so no
// byte is lost.  Values are the signed 32-bit numbers stored, only those
// the type gives a meaning to.
#include <nlohmann/json.hpp>

#include "dump_writer.h"
#include "stored_record.h"
#include "text_bytes.h"

namespace {

using Json = nlohmann::ordered_json;

Json json_text(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  Json array = Json::array();
  for (char c : bytes) array.push_back(static_cast<unsigned char>(c));
  return Json{{"bytes", array}};
}

class JsonWriter : public DumpWriter {
 public:
  explicit JsonWriter(std::ostream &out) : out_(out) {
    out_ << "{\"groups\":[";
  }

  void group(const record_store_group &record) override {
    end_group();
    GroupView group = view_of(record);
    out_ << (groups_ == 0 ? "\n" : ",\n")
         << "  {\"code\":" << json_text(group.code).dump()
         << ",\"text\":" << json_text(group.text).dump() << ",\"items\":[";
    groups_++;
    items_ = 0;
  }

  void item(const record_store_item &record) override {
    ItemView item = view_of(record);
    Json values = Json::array();
    for (int i = 0; i < item.value_count; i++) values.push_back(item.values[i]);
    Json object = {{"number", item.number},
                   {"text", json_text(item.text)},
                   {"type", item.type},
                   {"values", values}};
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
