#include "line_check.h"

#include <algorithm>
#include <cstring>

#include "field_scanner.h"
#include "keyword_reader.h"
#include "number_field.h"
#include "store/stored_record.h"
#include "text_bytes.h"

namespace {

using Converter = std::size_t(const char *, std::size_t, int32_t *);

// Converts the characters of text that a field of this width keeps.
std::optional<int32_t> converted_within(std::string_view text,
                                        std::size_t width,
                                        Converter *convert) {
  int32_t value;
  if (convert(text.data(), std::min(text.size(), width), &value) == 0)
    return std::nullopt;
  return value;
}

// The whole field, when all of it is one number that fits the width.
std::optional<int32_t> whole_number(std::string_view text,
                                    std::size_t width, Converter *convert) {
  int32_t value;
  if (text.empty() || text.size() > width ||
      convert(text.data(), text.size(), &value) != text.size())
    return std::nullopt;
  return value;
}

// Where the number that the plain field begins with ends, when the field
// begins right at `at` (no blanks before it) and the number fits the width;
// else null.  Whether the field ends there is the caller's to check.
const char *number_at(const scan_field &field, const char *at,
                      std::size_t width, Converter *convert, int32_t *value) {
  if (field.tail != at) return nullptr;
  std::size_t length =
      convert(field.tail, static_cast<std::size_t>(field.tail_end - field.tail),
              value);
  return length == 0 || length > width ? nullptr : field.tail + length;
}

// Where the number at p ends, when it fits the width; else null.  The
// conversion stops at the first byte that is not part of a number, so
// whether the field ends there is the caller's to check.
const char *plain_number(const char *p, std::size_t width, Converter *convert,
                         int32_t *value) {
  std::size_t length = convert(p, width + 1, value);
  return length == 0 || length > width ? nullptr : p + length;
}

// Whether the number ending at p is the whole field and a comma follows.
bool ends_at_comma(const scan_field &field, const char *p) {
  return p != nullptr && p == field.tail_end && *p == ',';
}

// Whether nothing but a line ending is left at p.
bool at_line_end(const char *p) {
  if (*p == '\r') p++;
  if (*p == '\n') p++;
  return *p == '\0';
}

std::string_view trimmed(std::string_view field) {
  return without_padding(field.data(), field.size());
}

// How a text without its closing quote ends: the plug-in takes the rest of
// the line into it.
std::string runs_to_line_end(std::string_view text, const char *name) {
  bool line_end = !text.empty() && (text.back() == '\n' || text.back() == '\r');
  return line_end ? std::string("the line end is part of the ") + name
                  : std::string("the ") + name + " runs to the end of the line";
}

// Whether a plain field ends at a blank that stands before a comma: the
// blank ends the field, and the comma then ends an empty one.
bool blank_before_comma(const scan_field &field) {
  return (*field.tail_end == ' ' || *field.tail_end == '\t') &&
         *scan_skip_blanks(field.tail_end) == ',';
}

// An unquoted field as a reader of the line sees it: up to the next comma
// or the line's end.
std::string_view up_to_comma(const scan_field &field) {
  return {field.tail, std::strcspn(field.tail, ",\r\n")};
}

// Why the plug-in took no value type from the field.
std::string value_type_problem(std::string_view text) {
  if (text.empty()) return "the value type is empty";
  std::optional<int32_t> read = converted_within(
      text, RECORD_STORE_TYPE_FIELD_WIDTH, convert_decimal);
  if (!read) return "value type " + quoted(text) + " is not a number";
  if (record_store_value_fields(*read) >= 0)
    return "value type " + quoted(text) + " is not read as one of 1 to 6";
  if (whole_number(text, RECORD_STORE_TYPE_FIELD_WIDTH, convert_decimal))
    return "value type " + std::to_string(*read) + " is not one of 1 to 6";
  return "value type " + quoted(text) + " reads as " + std::to_string(*read) +
         ", which is not one of 1 to 6";
}

std::string plural(std::size_t n, const char *noun) {
  return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

// Edit distance with letters compared in any case.
std::size_t distance(const std::string &a, const std::string &b) {
  auto upper = [](char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  };
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); j++) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); i++) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); j++) {
      std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1,
                         diagonal + (upper(a[i - 1]) != upper(b[j - 1]))});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

struct LineCheck::Field {
  bool missing = true;
  std::string_view text;
};

struct LineCheck::Quoted {
  const scan_field *at = nullptr;
  bool missing = true;
  bool is_quoted = false;
  bool closed = false;
  std::string_view text;      // between the quotes, whole
  std::string_view dropped;   // after the closing quote, up to the delimiter
  std::string_view unquoted;  // the field, when it has no opening quote
  std::string_view stored;    // the width bytes the plug-in hands over
  bool cut = false;
};

std::string_view LineCheck::plain_text(const scan_field &field) {
  std::size_t size = static_cast<std::size_t>(field.tail_end - field.tail);
  if (!field.line_ends) return {field.tail, size};
  std::string &copy = copies_.emplace_back(size, '\0');
  copy.resize(copy_plain(&field, copy.data(), size));
  return copy;
}

LineCheck::Field LineCheck::plain(line_fields &line, int index) {
  Field field;
  const scan_field *found = line_field(&line, index);
  if (found == nullptr) return field;
  field.missing = false;
  field.text = plain_text(*found);
  return field;
}

LineCheck::Quoted LineCheck::text(line_fields &line, int index,
                                  std::size_t width, bool keep) {
  Quoted field;
  const scan_field *at = line_field(&line, index);
  if (at == nullptr) return field;
  const scan_field &found = *at;
  field.at = at;
  field.missing = false;
  field.is_quoted = found.quoted;
  field.closed = found.closed;
  field.text = {found.begin, static_cast<std::size_t>(found.end - found.begin)};
  if (!found.quoted)
    field.unquoted = plain_text(found);
  else if (found.closed)
    field.dropped = plain_text(found);
  // A text no longer than the width fits whole.  A longer one is taken
  // again, wide enough for all of it: anything but pad spaces past the
  // width was cut.  What the plug-in hands over is only made when needed.
  if (!keep && field.text.size() <= width) return field;
  std::string &stored = copies_.emplace_back(width, ' ');
  copy_quoted_padded(&found, stored.data(), width);
  field.stored = stored;
  if (field.text.size() > width) {
    std::string all(field.text.size() + width, ' ');
    copy_quoted_padded(&found, all.data(), all.size());
    field.cut = all.compare(0, width, field.stored) != 0 ||
                all.find_first_not_of(' ', width) != std::string::npos;
  }
  return field;
}

void LineCheck::check_quoted(const Quoted &field, const char *name,
                             std::vector<Warning> &warnings, bool told) {
  if (field.missing) return;
  std::string what = name;
  if (!told && field.is_quoted && !field.closed)
    warnings.push_back({warning_kind::no_closing_quote,
                        what + " " + quoted(field.text) +
                            " has no closing quote: " +
                            runs_to_line_end(field.text, name)});
  if (!told && !field.is_quoted && !field.unquoted.empty())
    warnings.push_back({warning_kind::not_quoted,
                        what + " " + quoted(field.unquoted) +
                            " is not in double quotes; the store was given "
                            "an empty " + what});
  if (!told && !field.dropped.empty()) {
    std::string message = what + " " + quoted(field.text) +
                          " is followed by " + quoted(field.dropped) +
                          " after its closing quote, which was dropped";
    if (field.dropped[0] == '"')
      message += " (a double quote cannot stand inside a " + what + ")";
    warnings.push_back({warning_kind::after_closing_quote, message});
  }
  if (field.cut)
    warnings.push_back({warning_kind::cut, what + " " + quoted(field.text) +
                       " is longer than " +
                       std::to_string(field.stored.size()) + " bytes (" +
                       plural(field.text.size(), "byte") +
                       "); the store was given " +
                       quoted(trimmed(field.stored))});
}

std::string LineCheck::why_group_stopped(const Quoted &code, bool &quoting) {
  quoting = true;
  if (code.is_quoted && !code.closed)
    return "code " + quoted(code.text) + " has no closing quote: " +
           runs_to_line_end(code.text, "code") + ", and no text is left";
  if (!code.is_quoted && !code.unquoted.empty())
    return "code " + quoted(code.unquoted) +
           " is not in double quotes, so it was read as an empty code, and "
           "no text follows it";
  if (!code.dropped.empty())
    return "code " + quoted(code.text) + " is followed by " +
           quoted(code.dropped) +
           " after its closing quote, which was dropped, and no text is left";
  quoting = false;
  return "the line ends after its code, before its text";
}

// An item whose text was set and that has no value type.  The first cause
// that fits is the real one: how the text was quoted, or a blank that
// ended the number early, takes the type's place on the line.
std::string LineCheck::why_item_stopped(line_fields &line, const Quoted &text,
                                        bool &quoting) {
  enum { NUMBER, TEXT, TYPE };
  quoting = true;
  if (text.is_quoted && !text.closed)
    return "text " + quoted(text.text) + " has no closing quote: " +
           runs_to_line_end(text.text, "text") + ", and no value type is left";
  Field type = plain(line, TYPE);
  std::string type_read = type.missing ? "no value type is left"
                                       : "the value type was read from " +
                                             quoted(type.text);
  const scan_field *number = line_field(&line, NUMBER);
  if (!text.is_quoted && number != nullptr && blank_before_comma(*number))
    return "the blank before the comma after item number " +
           quoted(plain_text(*number)) +
           " ends the number's field, so the text is the empty field up to "
           "that comma, and " + type_read;
  if (!text.is_quoted && !text.unquoted.empty())
    return "text " + quoted(up_to_comma(*text.at)) +
           " is not in double quotes, so it was read as an empty text, and " +
           type_read;
  if (!text.dropped.empty() && type.missing)
    return "text " + quoted(text.text) + " is followed by " +
           quoted(text.dropped) +
           " after its closing quote, which was dropped, and no value type "
           "is left";
  quoting = false;
  if (type.missing) return "the line ends before its value type";
  return value_type_problem(type.text);
}

// Read straight from the line's bytes after the word, as this is asked of
// nearly every line of a long script and the host's thread is the one that
// paces a fresh load: finding the fields first made it 5% slower.
bool LineCheck::plainly_written(line_fields &line, int32_t *number,
                                int32_t *type) {
  const char *rest = line.word.next;
  if (line.keyword != SCRIPT_KEYWORD_ADD_ITEM || rest == nullptr ||
      rest == SCAN_NO_FIELD)
    return false;
  const char *p = plain_number(rest, RECORD_STORE_NUMBER_FIELD_WIDTH,
                               convert_decimal, number);
  if (p == nullptr || p[0] != ',' || p[1] != '"') return false;
  const char *text = p + 2;
  const char *close = std::strchr(text, '"');
  if (close == nullptr || close - text > RECORD_STORE_TEXT_WIDTH ||
      close[1] != ',')
    return false;
  p = plain_number(close + 2, RECORD_STORE_TYPE_FIELD_WIDTH, convert_decimal,
                   type);
  if (p == nullptr) return false;
  int fields = record_store_value_fields(*type);
  if (fields < 0) return false;
  Converter *convert =
      record_store_values_are_hex(*type) ? convert_hex : convert_decimal;
  for (int slot = 0; slot < fields; slot++) {
    int32_t value;
    if (*p != ',') return false;
    p = plain_number(p + 1, RECORD_STORE_VALUE_FIELD_WIDTH, convert, &value);
    if (p == nullptr) return false;
  }
  return at_line_end(p);
}

LineFindings LineCheck::check(line_fields &line, Outcome outcome,
                              bool want_existing) {
  int32_t number, type;
  if (outcome == Outcome::item_added &&
      plainly_written(line, &number, &type)) {
    LineFindings found;
    found.item.emplace();
    found.item->number = number;
    found.item->type = type;
    return found;
  }
  // Of an item that was there, only the number reached the store; unless
  // the record is wanted, a whole number is all there is to know.
  if (line.keyword == SCRIPT_KEYWORD_ADD_ITEM &&
      outcome == Outcome::item_already_there && !want_existing) {
    const scan_field *field = line_field(&line, 0);
    if (field != nullptr &&
        ends_at_comma(*field, number_at(*field, line.word.next,
                                        RECORD_STORE_NUMBER_FIELD_WIDTH,
                                        convert_decimal, &number)))
      return {};
  }
  return check_whole(line, outcome, want_existing);
}

LineFindings LineCheck::check_whole(line_fields &line, Outcome outcome,
                                    bool want_existing) {
  LineFindings found;
  copies_.clear();
  if (line.keyword == SCRIPT_KEYWORD_ADD_GROUP)
    check_group(line, outcome, want_existing, found);
  else if (line.keyword == SCRIPT_KEYWORD_ADD_ITEM)
    check_item(line, outcome, want_existing, found);
  return found;
}

void LineCheck::check_group(line_fields &line, Outcome outcome,
                            bool want_existing, LineFindings &found) {
  enum { CODE, TEXT };
  if (outcome == Outcome::group_no_code) {
    found.not_done = "group not added: the line ends before its code";
    return;
  }
  Quoted code = text(line, CODE, RECORD_STORE_CODE_WIDTH, true);
  bool told = false;
  if (outcome == Outcome::group_no_text)
    found.not_done = "group not added: " + why_group_stopped(code, told);
  check_quoted(code, "code", found.warnings, told);
  if (outcome == Outcome::group_added || outcome == Outcome::group_made_current) {
    GroupCode current{};
    std::copy(code.stored.begin(), code.stored.end(), current.begin());
    found.code = current;
  }
  if (outcome == Outcome::group_added)
    check_quoted(text(line, TEXT, RECORD_STORE_TEXT_WIDTH, false), "text",
                 found.warnings);
  // The plug-in only makes an existing group current and never reads its
  // text, so the text gets no warning, only the comparison.
  if (outcome == Outcome::group_made_current && want_existing) {
    Quoted said = text(line, TEXT, RECORD_STORE_TEXT_WIDTH, true);
    if (!said.missing) found.group_text = std::string(said.stored);
  }
}

void LineCheck::check_item(line_fields &line, Outcome outcome,
                           bool want_existing, LineFindings &found) {
  enum { NUMBER, TEXT, TYPE, VALUES };
  Field number = plain(line, NUMBER);
  if (outcome == Outcome::item_no_number) {
    found.not_done =
        "item not added: " +
        (number.missing        ? std::string("the line ends before its item number")
         : number.text.empty() ? std::string("the item number is empty")
                               : "item number " + quoted(number.text) +
                                     " is not a decimal number");
    return;
  }
  bool looked_up = outcome == Outcome::item_added ||
                   outcome == Outcome::item_already_there ||
                   outcome == Outcome::item_no_text ||
                   outcome == Outcome::item_no_value_type;
  if (!looked_up) return;
  std::optional<int32_t> read = whole_number(
      number.text, RECORD_STORE_NUMBER_FIELD_WIDTH, convert_decimal);
  bool whole = read.has_value();
  if (!whole)
    read = converted_within(number.text, RECORD_STORE_NUMBER_FIELD_WIDTH,
                            convert_decimal);
  if (!read) return;
  if (!whole) {
    // Of an item that was there, the store was given nothing.
    std::string read_as =
        outcome == Outcome::item_already_there
            ? "it reads as " + std::to_string(*read) + ", and item " +
                  std::to_string(*read) +
                  " is there already, so nothing was added"
            : "the store was given " + std::to_string(*read);
    found.warnings.push_back(
        {warning_kind::item_number,
         "item number " + quoted(number.text) +
             " is not a whole number of at most " +
             std::to_string(RECORD_STORE_NUMBER_FIELD_WIDTH) +
             " characters; " + read_as});
  }
  ItemSaid said;
  said.number = *read;
  if (outcome == Outcome::item_no_text) {
    found.not_done = "item not added: the line ends after item number " +
                     printable(number.text) + ", before its text";
    return;
  }

  bool added = outcome == Outcome::item_added;
  bool text_set = added || outcome == Outcome::item_no_value_type;
  if (!text_set && !(want_existing && outcome == Outcome::item_already_there))
    return;
  Quoted item_text = text(line, TEXT, RECORD_STORE_TEXT_WIDTH, !added);
  bool told = false;
  if (outcome == Outcome::item_no_value_type)
    found.not_done =
        "item not added: " + why_item_stopped(line, item_text, told);
  if (text_set) check_quoted(item_text, "text", found.warnings, told);
  if (!added && outcome != Outcome::item_already_there) return;
  if (!added) said.text = std::string(item_text.stored);

  Field type_field = plain(line, TYPE);
  std::optional<int32_t> type = whole_number(
      type_field.text, RECORD_STORE_TYPE_FIELD_WIDTH, convert_decimal);
  bool whole_type = type.has_value();
  if (!whole_type)
    type = converted_within(type_field.text, RECORD_STORE_TYPE_FIELD_WIDTH,
                            convert_decimal);
  if (type && record_store_value_fields(*type) >= 0) {
    said.type = type;
    if (added && !whole_type)
      found.warnings.push_back(
          {warning_kind::value_type,
           "value type " + quoted(type_field.text) +
               " is not a whole number; the store was given " +
               std::to_string(*type)});
    if (added) {
      check_values(line, *type, found);
    } else {
      Converter *convert =
      record_store_values_are_hex(*type) ? convert_hex : convert_decimal;
      for (int slot = 0; slot < record_store_value_fields(*type); slot++) {
        Field value = plain(line, VALUES + slot);
        said.values[slot] =
            whole_number(value.text, RECORD_STORE_VALUE_FIELD_WIDTH, convert);
      }
    }
  }
  found.item = said;
}

void LineCheck::check_values(line_fields &line, int32_t type,
                             LineFindings &found) {
  constexpr int kValues = 3;  // the first value's field in line.fields
  int fields = record_store_value_fields(type);
  bool hex = record_store_values_are_hex(type);
  Converter *convert = hex ? convert_hex : convert_decimal;
  const std::size_t width = RECORD_STORE_VALUE_FIELD_WIDTH;
  bool ended = false;  // an earlier slot went unread, which ends type 6
  bool shifted = false;  // a blank moved the values one field on
  for (int slot = 0; slot < fields; slot++) {
    Field value = plain(line, kValues + slot);
    ValueFinding finding{slot + 1, warning_kind::value_missing, "",
                         std::nullopt, std::nullopt};
    std::optional<int32_t> whole = whole_number(value.text, width, convert);
    if (value.text.empty()) {
      finding.problem = "value " + std::to_string(slot + 1) + " is missing";
      // A blank before the comma ended the field before it early.
      const scan_field *before = line_field(&line, kValues + slot - 1);
      shifted = !value.missing && before != nullptr &&
                blank_before_comma(*before);
      if (shifted)
        finding.problem += ": the blank before the comma after " +
                           std::string(slot == 0 ? "the value type "
                                                 : "the value ") +
                           quoted(plain_text(*before)) +
                           " ends that field, so the comma ends an empty one";
      ended = true;
    } else if (ended) {
      // Read or not, the slot may still hold what the line wrote.
      finding.kind = warning_kind::value_after_unread;
      finding.problem = "value " + quoted(value.text) +
                        " follows a value that was not read";
      finding.would_hold = whole;
    } else if (whole) {
      continue;
    } else {
      finding.converted = converted_within(value.text, width, convert);
      finding.kind = value.text.size() > width ? warning_kind::value_too_long
                                               : warning_kind::value_not_number;
      if (value.text.size() > width)
        finding.problem = "value " + quoted(value.text) + " is longer than " +
                          std::to_string(width) + " characters";
      else
        finding.problem = "value " + quoted(value.text) + " is not a " +
                          (hex ? "hexadecimal" : "decimal") + " number";
      if (!finding.converted) ended = true;
    }
    found.values.push_back(finding);
  }
  // Whatever follows the values the type takes is never read: the fields
  // the scan found past them, then those it left unfound.
  auto not_read = [&](std::string_view extra) {
    found.warnings.push_back(
        {warning_kind::field_not_read,
         "field " + quoted(extra) + " is not read: value type " +
             std::to_string(type) + " takes " +
             (fields == 0 ? std::string("no values")
                          : plural(static_cast<std::size_t>(fields), "value"))});
  };
  if (fields > 0 && line_field(&line, kValues + fields - 1) == nullptr)
    return;  // a value is missing, and so is all after it
  if (shifted) return;  // the field after the values is the value moved on
  for (int at = kValues + fields;; at++) {
    const scan_field *extra = line_field(&line, at);
    if (extra == nullptr) break;
    std::string_view text = plain_text(*extra);
    if (!text.empty()) return not_read(text);
  }
  if (line.count < SCAN_LINE_FIELDS) return;  // the line ended
  scan_field extra;
  for (const char *cursor = line.more;
       find_plain(cursor, &extra) != SCAN_NO_FIELD; cursor = extra.next) {
    std::string_view text = plain_text(extra);
    if (!text.empty()) return not_read(text);
  }
}

std::optional<std::string> keyword_suggestion(const line_fields &line) {
  constexpr std::size_t kMostEdits = 2;
  if (line.more == SCAN_NO_FIELD) return std::nullopt;
  std::string word(SCRIPT_KEYWORD_CAPACITY + 1, '\0');
  copy_plain(&line.word, word.data(), word.size());
  word.resize(std::strlen(word.c_str()));
  if (word.size() <= kMostEdits + 2 || word.size() > SCRIPT_KEYWORD_CAPACITY)
    return std::nullopt;
  for (enum script_keyword keyword :
       {SCRIPT_KEYWORD_ADD_GROUP, SCRIPT_KEYWORD_ADD_ITEM}) {
    std::string name = script_keyword_name(keyword);
    if (distance(word, name) <= kMostEdits)
      return "unknown keyword " + printable(word) + " (did you mean " + name +
             "?)";
  }
  return std::nullopt;
}
