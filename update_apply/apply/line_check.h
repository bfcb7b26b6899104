// What a script line said, set against what the plug-in handed the store.
//
// The plug-in copies each field into a few characters and drops, cuts or
// leaves behind whatever does not fit its rules, saying nothing.  The host
// takes the same fields, as the same scanner (scan/) found them, whole, and
// reads numbers with the same conversions.  Where the whole field and what the
// plug-in used differ, the data was not kept as written, and the line gets
// a warning that names the field and what was stored instead.
//
// A value that was not converted leaves its slot as an earlier item left
// it; which value that is only the store knows, so value findings wait for
// the stored item (see stored_comparison.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "line_fields.h"
#include "line_outcome.h"
#include "record_store.h"
#include "script_keyword.h"
#include "warning_kinds.h"

// A warning and its kind (one of warning_kinds.h).
struct Warning {
  const char *kind;
  std::string text;
};

// A value slot whose content is not what the line wrote there.
struct ValueFinding {
  int slot;             // counting from 1
  const char *kind;     // of warning_kinds.h
  std::string problem;  // e.g. value "0x10" is not a decimal number
  // The value the slot would hold had the plug-in read what the line
  // wrote; when the store holds exactly that, nothing was lost.
  std::optional<int32_t> would_hold;
  // What the conversion of the characters the plug-in read gives, if it
  // gives anything: a slot holding that was converted, not kept.
  std::optional<int32_t> converted;
};

using GroupCode = std::array<char, RECORD_STORE_CODE_WIDTH>;

// What an ADD_ITEM line says about its item, as the store would hold it.
struct ItemSaid {
  int32_t number = 0;
  std::string text;  // RECORD_STORE_TEXT_WIDTH bytes, as handed over
  std::optional<int32_t> type;
  std::array<std::optional<int32_t>, RECORD_STORE_VALUE_COUNT> values;
};

struct LineFindings {
  // For a line that did not get what it asked for: its outcome in words,
  // with the cause, e.g. item not added: the line ends before its value
  // type.  It is the line's one warning about that outcome.
  std::optional<std::string> not_done;
  std::vector<Warning> warnings;
  std::vector<ValueFinding> values;
  // The item the line named, when it got as far as the store.
  std::optional<ItemSaid> item;
  // The code the line handed the store, for a line that made a group
  // current.
  std::optional<GroupCode> code;
  // For a group that was there already: the text the line gives it, as
  // the store would hold it (RECORD_STORE_TEXT_WIDTH bytes).
  std::optional<std::string> group_text;
};

class LineCheck {
 public:
  // Checks a line, whose fields are found as scan_line() and line_field()
  // find them, and whose outcome is known.  want_existing: fill in
  // findings.item or findings.group_text for a record that was there
  // already, to compare it with the store.
  LineFindings check(line_fields &line, Outcome outcome,
                     bool want_existing);
  // The same, always taking every field whole.  check() gives the same
  // findings at once for an added item whose line is written just as the
  // plug-in reads it (see plainly_written), which is nearly every line of a
  // long script, and for the whole number of an item that was there.
  LineFindings check_whole(line_fields &line, Outcome outcome,
                           bool want_existing);

  // Whether an ADD_ITEM line is exactly number,"text",type and the values
  // the type takes, each whole within its width, with nothing between or
  // after them but the line ending; if so, sets the number and the type.
  // No field of such a line loses anything.
  static bool plainly_written(line_fields &line, int32_t *number,
                              int32_t *type);

 private:
  struct Field;
  struct Quoted;
  // A field's plain part whole, line ends dropped as the plug-in drops
  // them.
  std::string_view plain_text(const scan_field &field);
  Field plain(line_fields &line, int index);
  // keep: also give the width bytes the plug-in hands over.
  Quoted text(line_fields &line, int index, std::size_t width,
              bool keep);
  void check_group(line_fields &line, Outcome outcome,
                   bool want_existing, LineFindings &found);
  void check_item(line_fields &line, Outcome outcome,
                  bool want_existing, LineFindings &found);
  // told: the field's quoting is the cause the outcome names already.
  void check_quoted(const Quoted &field, const char *name,
                    std::vector<Warning> &warnings, bool told = false);
  // Why an ADD_GROUP or ADD_ITEM line stopped before its save, and whether
  // the cause is how its code or text was quoted.
  std::string why_group_stopped(const Quoted &code, bool &quoting);
  std::string why_item_stopped(line_fields &line, const Quoted &text,
                               bool &quoting);
  void check_values(line_fields &line, int32_t type,
                    LineFindings &found);

  // Copies of the fields that cannot be shown where they lie; kept for
  // one check.
  std::deque<std::string> copies_;
};

// "unknown keyword ADD_ITME (did you mean ADD_ITEM?)" for a first word a
// small edit away from a keyword, else nothing.
std::optional<std::string> keyword_suggestion(const line_fields &line);
