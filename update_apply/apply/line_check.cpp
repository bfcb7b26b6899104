#include "line_check.h"

#include <algorithm>
#include <cstring>

#include "store/stored_record.h"
#include "field_scanner.h"
#include "keyword_reader.h"
#include "number_field.h"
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

// Whether the scanner gave no field at all.
bool missing(const char *cursor) {
  return cursor == nullptr || cursor == SCAN_NO_FIELD;
}

// Where the number at p ends, when it fits the width; else null.  The
// conversion stops at the first byte that is not part of a number, so
// whether the field ends there is the caller's to check.
const char *plain_number(const char *p, std::size_t width, Converter *convert,
                         int32_t *value) {
  std::size_t length = convert(p, width + 1, value);
  return length == 0 || length > width ? nullptr : p + length;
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
  const char *next = SCAN_NO_FIELD;
  bool missing = true;
  std::string_view text;
};

struct LineCheck::Quoted {
  const char *next = SCAN_NO_FIELD;
  bool missing = true;
  bool is_quoted = false;
  std::string_view text;      // between the quotes, whole
  std::string_view dropped;   // after the closing quote, up to the delimiter
  std::string_view unquoted;  // the field, when it has no opening quote
  std::string_view stored;    // the width bytes the plug-in hands over
  bool cut = false;
};

char *LineCheck::take(std::size_t bytes) {
  char *at = arena_.data() + used_;
  used_ += bytes;
  return at;
}

std::string_view LineCheck::read_whole(const char *cursor, bool quoted,
                                       const char **next) {
  char *out = arena_.data() + used_;
  // No field fills a capacity as large as the line, so a plain field's
  // count is its length.
  std::size_t length;
  if (quoted) {
    *next = read_quoted(cursor, out, capacity_);
    length = std::strlen(out);
  } else {
    *next = read_token_counted(cursor, out, capacity_, &length);
  }
  used_ += length + 1;
  return {out, length};
}

LineCheck::Field LineCheck::read_plain(const char *cursor) {
  Field field;
  if (missing(cursor)) return field;
  field.missing = false;
  field.text = read_whole(cursor, false, &field.next);
  return field;
}

LineCheck::Quoted LineCheck::read_text(const char *cursor, std::size_t width,
                                       bool keep) {
  Quoted field;
  if (missing(cursor)) return field;
  field.missing = false;
  const char *start = skip_blanks(cursor);
  const char *ignored;
  field.is_quoted = *start == '"';
  field.text = read_whole(cursor, true, &field.next);
  if (field.is_quoted) {
    const char *close = start + 1 + field.text.size();
    if (*close == '"') field.dropped = read_whole(close + 1, false, &ignored);
  } else {
    field.unquoted = read_whole(cursor, false, &ignored);
  }
  // A text no longer than the width fits whole.  A longer one is read
  // again, wide enough for all of it: anything but pad spaces past the
  // width was cut.  What the plug-in hands over is only read when needed.
  if (!keep && field.text.size() <= width) return field;
  char *stored = take(width);
  read_quoted_padded(cursor, stored, width);
  field.stored = {stored, width};
  if (field.text.size() > width) {
    std::size_t wide = field.text.size() + width;
    char *whole = take(wide);
    read_quoted_padded(cursor, whole, wide);
    std::string_view all(whole, wide);
    field.cut = all.compare(0, width, field.stored) != 0 ||
                all.find_first_not_of(' ', width) != std::string_view::npos;
  }
  return field;
}

void LineCheck::check_quoted(const Quoted &field, const char *name,
                             std::vector<std::string> &warnings) {
  if (field.missing) return;
  std::string what = name;
  if (!field.is_quoted && !field.unquoted.empty())
    warnings.push_back(what + " " + quoted(field.unquoted) +
                       " is not in double quotes; the store was given an "
                       "empty " + what);
  if (!field.dropped.empty()) {
    std::string message = what + " " + quoted(field.text) +
                          " is followed by " + quoted(field.dropped) +
                          " after its closing quote, which was dropped";
    if (field.dropped[0] == '"')
      message += " (a double quote cannot stand inside a " + what + ")";
    warnings.push_back(message);
  }
  if (field.cut)
    warnings.push_back(what + " is longer than " +
                       std::to_string(field.stored.size()) + " bytes (" +
                       plural(field.text.size(), "byte") +
                       "); the store was given " +
                       quoted(trimmed(field.stored)));
}

bool LineCheck::plainly_written(const char *rest, int32_t *number,
                                int32_t *type) {
  if (missing(rest)) return false;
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
  Converter *convert = is_hex_type(*type) ? convert_hex : convert_decimal;
  for (int slot = 0; slot < fields; slot++) {
    int32_t value;
    if (*p != ',') return false;
    p = plain_number(p + 1, RECORD_STORE_VALUE_FIELD_WIDTH, convert, &value);
    if (p == nullptr) return false;
  }
  return at_line_end(p);
}

LineFindings LineCheck::check(std::size_t size, const LineKeyword &keyword,
                              Outcome outcome, bool want_existing) {
  int32_t number, type;
  if (keyword.keyword == Keyword::add_item && outcome == Outcome::item_added &&
      plainly_written(keyword.rest, &number, &type)) {
    LineFindings found;
    found.item.emplace();
    found.item->number = number;
    found.item->type = type;
    return found;
  }
  // Of an item that was there, only the number reached the store; unless
  // the record is wanted, a whole number is all there is to know.
  if (keyword.keyword == Keyword::add_item &&
      outcome == Outcome::item_already_there && !want_existing &&
      !missing(keyword.rest)) {
    const char *end = plain_number(keyword.rest,
                                   RECORD_STORE_NUMBER_FIELD_WIDTH,
                                   convert_decimal, &number);
    if (end != nullptr && *end == ',') return {};
  }
  return check_whole(size, keyword, outcome, want_existing);
}

LineFindings LineCheck::check_whole(std::size_t size,
                                    const LineKeyword &keyword,
                                    Outcome outcome, bool want_existing) {
  LineFindings found;
  // Room for every field of the line, each read with a capacity no field
  // can fill, and for the two fixed-width copies of a code and a text.
  capacity_ = size + 1;
  std::size_t room = 5 * capacity_ + 4 * (RECORD_STORE_TEXT_WIDTH + 8);
  if (arena_.size() < room) arena_.resize(room);
  used_ = 0;
  if (keyword.keyword == Keyword::other) return found;
  if (keyword.keyword == Keyword::add_group)
    check_group(keyword.rest, outcome, want_existing, found);
  else
    check_item(keyword.rest, outcome, want_existing, found);
  return found;
}

void LineCheck::check_group(const char *cursor, Outcome outcome,
                            bool want_existing, LineFindings &found) {
  if (outcome == Outcome::group_no_code) return;
  Quoted code = read_text(cursor, RECORD_STORE_CODE_WIDTH, true);
  check_quoted(code, "code", found.warnings);
  if (outcome == Outcome::group_added || outcome == Outcome::group_made_current) {
    GroupCode current;
    std::copy(code.stored.begin(), code.stored.end(), current.begin());
    found.code = current;
  }
  if (outcome == Outcome::group_added)
    check_quoted(read_text(code.next, RECORD_STORE_TEXT_WIDTH, false), "text",
                 found.warnings);
  // The plug-in only makes an existing group current and never reads its
  // text, so the text gets no warning, only the comparison.
  if (outcome == Outcome::group_made_current && want_existing) {
    Quoted text = read_text(code.next, RECORD_STORE_TEXT_WIDTH, true);
    if (!text.missing) found.group_text = std::string(text.stored);
  }
}

void LineCheck::check_item(const char *cursor, Outcome outcome,
                           bool want_existing, LineFindings &found) {
  bool looked_up = outcome == Outcome::item_added ||
                   outcome == Outcome::item_already_there ||
                   outcome == Outcome::item_no_text ||
                   outcome == Outcome::item_no_value_type;
  if (!looked_up) return;
  Field number = read_plain(cursor);
  std::optional<int32_t> read = whole_number(
      number.text, RECORD_STORE_NUMBER_FIELD_WIDTH, convert_decimal);
  bool whole = read.has_value();
  if (!whole)
    read = converted_within(number.text, RECORD_STORE_NUMBER_FIELD_WIDTH,
                            convert_decimal);
  if (!read) return;
  if (!whole)
    found.warnings.push_back("item number " + quoted(number.text) +
                             " is not a whole number of at most " +
                             std::to_string(RECORD_STORE_NUMBER_FIELD_WIDTH) +
                             " characters; the store was given " +
                             std::to_string(*read));
  ItemSaid said;
  said.number = *read;

  bool added = outcome == Outcome::item_added;
  bool text_set = added || outcome == Outcome::item_no_value_type;
  if (!text_set && !(want_existing && outcome == Outcome::item_already_there))
    return;
  Quoted text = read_text(number.next, RECORD_STORE_TEXT_WIDTH, !added);
  if (text_set) check_quoted(text, "text", found.warnings);
  if (!added && outcome != Outcome::item_already_there) return;
  if (!added) said.text = std::string(text.stored);

  Field type_field = read_plain(text.next);
  std::optional<int32_t> type = whole_number(
      type_field.text, RECORD_STORE_TYPE_FIELD_WIDTH, convert_decimal);
  bool whole_type = type.has_value();
  if (!whole_type)
    type = converted_within(type_field.text, RECORD_STORE_TYPE_FIELD_WIDTH,
                            convert_decimal);
  if (type && record_store_value_fields(*type) >= 0) {
    said.type = type;
    if (added && !whole_type)
      found.warnings.push_back("value type " + quoted(type_field.text) +
                               " is not a whole number; the store was given " +
                               std::to_string(*type));
    if (added) {
      check_values(type_field.next, *type, found);
    } else {
      Converter *convert = is_hex_type(*type) ? convert_hex : convert_decimal;
      const char *at = type_field.next;
      for (int slot = 0; slot < record_store_value_fields(*type); slot++) {
        Field value = read_plain(at);
        at = value.next;
        said.values[slot] =
            whole_number(value.text, RECORD_STORE_VALUE_FIELD_WIDTH, convert);
      }
    }
  }
  found.item = said;
}

const char *LineCheck::check_values(const char *cursor, int32_t type,
                                    LineFindings &found) {
  int fields = record_store_value_fields(type);
  bool hex = is_hex_type(type);
  Converter *convert = hex ? convert_hex : convert_decimal;
  const std::size_t width = RECORD_STORE_VALUE_FIELD_WIDTH;
  bool ended = false;  // an earlier slot went unread, which ends type 6
  for (int slot = 0; slot < fields; slot++) {
    Field value = read_plain(cursor);
    cursor = value.next;
    ValueFinding finding{slot + 1, "", std::nullopt, std::nullopt};
    std::optional<int32_t> whole = whole_number(value.text, width, convert);
    if (value.text.empty()) {
      finding.problem = "value " + std::to_string(slot + 1) + " is missing";
      ended = true;
    } else if (ended) {
      // Read or not, the slot may still hold what the line wrote.
      finding.problem = "value " + quoted(value.text) +
                        " follows a value that was not read";
      finding.would_hold = whole;
    } else if (whole) {
      continue;
    } else {
      finding.converted = converted_within(value.text, width, convert);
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
  // Whatever follows the values the type takes is never read.
  for (Field extra = read_plain(cursor); !extra.missing; extra = read_plain(extra.next)) {
    if (extra.text.empty()) continue;
    found.warnings.push_back(
        "field " + quoted(extra.text) + " is not read: value type " +
        std::to_string(type) + " takes " +
        (fields == 0 ? std::string("no values")
                     : plural(static_cast<std::size_t>(fields), "value")));
    break;
  }
  return cursor;
}

std::optional<std::string> keyword_suggestion(const char *line) {
  constexpr std::size_t kMostEdits = 2;
  std::string word(SCRIPT_KEYWORD_CAPACITY + 1, '\0');
  if (read_token(line, word.data(), word.size()) == SCAN_NO_FIELD)
    return std::nullopt;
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
