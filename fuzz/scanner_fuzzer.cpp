// Fuzzes the field scanner alone against its contract (field_scanner.h).
//
// Input: kControlSize control bytes, then the line.  Control byte 0 is the
// width for pad_field, which pads the raw rest of the input, zero bytes and
// all; the others, taken in turn, choose the reader and capacity of each read
// as the line is walked field by field up to its end (a zero byte ends it).
//
// A read is made twice, into buffers filled with two different patterns:
// a byte that differs between them afterwards was not written.  That shows
// exactly what a read wrote, wherever the line's bytes equal a pattern.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "field_scanner.h"
#include "fuzz_check.h"
#include "line_fields.h"

namespace {

constexpr size_t kControlSize = 8;
constexpr size_t kCanarySize = 16;
constexpr unsigned char kFill[2] = {0xA5, 0x5A};

const size_t kCapacities[] = {0,  1,  2,  3,  7,  8,  9,  10,
                              11, 19, 20, 21, 40, 79, 80, 81};

enum class Reader { token, token_counted, quoted };

// Chosen by two bits; quoted fields are the harder ones, so twice as often.
const Reader kReaders[4] = {Reader::token, Reader::token_counted,
                            Reader::quoted, Reader::quoted};

struct Read {
  const char *next;
  size_t taken;  // read_token_counted only
  std::vector<unsigned char> out;
};

// The line, in a heap block of exactly its size.
struct Line {
  char *text;
  size_t size;
  bool holds(const char *p) const { return p >= text && p <= text + size; }
};

bool is_plain_delimiter(char c) { return c == ',' || c == ' ' || c == '\t'; }

Read read_once(Reader reader, const char *cursor, size_t capacity,
               unsigned char fill) {
  Read r{nullptr, 0, std::vector<unsigned char>(capacity + kCanarySize, fill)};
  char *out = reinterpret_cast<char *>(r.out.data());
  switch (reader) {
    case Reader::token:
      r.next = read_token(cursor, out, capacity);
      break;
    case Reader::token_counted:
      r.next = read_token_counted(cursor, out, capacity, &r.taken);
      break;
    case Reader::quoted:
      r.next = read_quoted(cursor, out, capacity);
      break;
  }
  return r;
}

const char *read_skipping(Reader reader, const char *cursor) {
  if (reader == Reader::token_counted) {
    size_t taken;
    return read_token_counted(cursor, nullptr, 0, &taken);
  }
  return reader == Reader::token ? read_token(cursor, nullptr, 0)
                                 : read_quoted(cursor, nullptr, 0);
}

void check_skip_blanks(const Line &line, const char *cursor) {
  const char *p = skip_blanks(cursor);
  FUZZ_CHECK(p >= cursor && line.holds(p), "skip_blanks left the line");
  for (const char *q = cursor; q < p; q++)
    FUZZ_CHECK(*q == ' ' || *q == '\t', "skip_blanks passed over %d", *q);
  FUZZ_CHECK(*p != ' ' && *p != '\t', "skip_blanks stopped on a blank");
}

// One read from cursor, checked; returns the next cursor.
const char *check_read(const Line &line, Reader reader, const char *cursor,
                       size_t capacity) {
  bool no_field = cursor == nullptr || cursor == SCAN_NO_FIELD;
  if (!no_field) check_skip_blanks(line, cursor);

  Read a = read_once(reader, cursor, capacity, kFill[0]);
  Read b = read_once(reader, cursor, capacity, kFill[1]);
  FUZZ_CHECK(a.next == b.next && a.taken == b.taken,
             "the same read gave two results");
  FUZZ_CHECK(read_skipping(reader, cursor) == a.next,
             "skip mode moved the cursor elsewhere than capacity %zu",
             capacity);

  // Cursor kinds.
  if (no_field) {
    FUZZ_CHECK(a.next == SCAN_NO_FIELD,
               "no SCAN_NO_FIELD from a missing cursor");
  } else {
    FUZZ_CHECK(a.next != SCAN_NO_FIELD, "SCAN_NO_FIELD from a real cursor");
    if (a.next != nullptr) {
      FUZZ_CHECK(line.holds(a.next) && a.next > cursor,
                 "next cursor %p outside the line or not ahead of %p",
                 static_cast<const void *>(a.next),
                 static_cast<const void *>(cursor));
      FUZZ_CHECK(is_plain_delimiter(a.next[-1]),
                 "next cursor not just after a delimiter");
    }
  }

  // What was written: a prefix of the capacity, then maybe one zero.
  size_t written = 0;
  while (written < a.out.size() && a.out[written] == b.out[written]) written++;
  for (size_t i = written; i < a.out.size(); i++)
    FUZZ_CHECK(a.out[i] == kFill[0] && b.out[i] == kFill[1],
               "byte %zu written but not the ones before it", i);
  FUZZ_CHECK(written <= capacity, "wrote %zu bytes with capacity %zu", written,
             capacity);
  if (no_field) {
    FUZZ_CHECK(written == 0, "stored into out with no field to read");
    FUZZ_CHECK(a.taken == 0, "taken %zu with no field", a.taken);
    return a.next;
  }
  bool terminated = written > 0 && a.out[written - 1] == 0;
  size_t stored = terminated ? written - 1 : written;
  FUZZ_CHECK(terminated || stored == capacity,
             "%zu characters stored with capacity %zu and no terminator",
             stored, capacity);
  for (size_t i = 0; i < stored; i++) {
    char c = static_cast<char>(a.out[i]);
    FUZZ_CHECK(c != '\0', "zero byte stored at %zu", i);
    if (reader == Reader::token || reader == Reader::token_counted)
      FUZZ_CHECK(!is_plain_delimiter(c) && c != '\r' && c != '\n',
                 "plain field holds %d", c);
    else
      FUZZ_CHECK(c != '"', "quoted field holds a quote");
  }
  if (reader == Reader::token_counted)
    FUZZ_CHECK(a.taken < capacity ? stored == a.taken && terminated
                                  : stored == capacity && !terminated,
               "taken %zu, stored %zu, capacity %zu", a.taken, stored,
               capacity);
  return a.next;
}

// Walks the whole line, then reads twice more past its end.
// read_quoted_padded must give what read_quoted then pad_field give, into
// exactly w heap bytes.
void check_quoted_padded(const char *cursor, size_t w) {
  char *expected = static_cast<char *>(std::malloc(w + 1));
  char *actual = static_cast<char *>(std::malloc(w));
  std::memset(expected, '#', w + 1);
  const char *expected_next = read_quoted(cursor, expected, w);
  if (expected_next != SCAN_NO_FIELD) pad_field(expected, w);
  std::memset(actual, '#', w);
  const char *next = read_quoted_padded(cursor, actual, w);
  FUZZ_CHECK(next == expected_next, "read_quoted_padded: another cursor");
  FUZZ_CHECK(std::memcmp(actual, expected, w) == 0,
             "read_quoted_padded: other bytes than read_quoted + pad_field");
  std::free(expected);
  std::free(actual);
}

void walk(const Line &line, const uint8_t *control) {
  const char *cursor = line.text;
  for (size_t step = 0; cursor != nullptr; step++) {
    FUZZ_CHECK(step <= line.size, "more fields than characters");
    uint8_t choice = control[1 + step % (kControlSize - 1)];
    Reader reader = kReaders[choice & 3];
    size_t capacity = kCapacities[(choice >> 2) % 16];
    check_quoted_padded(cursor, (choice & 0x40) ? 80 : 8);
    cursor = check_read(line, reader, cursor, capacity);
  }
  for (Reader reader : {Reader::token, Reader::token_counted, Reader::quoted})
    for (const char *missing :
         {static_cast<const char *>(nullptr), SCAN_NO_FIELD})
      check_read(line, reader, missing, 8);
}

// scan_line() finds each field where the readers, walking the line as its
// keyword's command reads it, find it, and a copy from it stores the same
// bytes as they do.
void check_line_fields(const Line &line, const uint8_t *control) {
  line_fields found;
  scan_line(line.text, &found);
  FUZZ_CHECK(found.word.next == read_token(line.text, nullptr, 0),
             "scan_line: the word ends elsewhere");
  bool group = found.keyword == SCRIPT_KEYWORD_ADD_GROUP;
  int wanted = group ? 2
               : found.keyword == SCRIPT_KEYWORD_ADD_ITEM ? SCAN_LINE_FIELDS
                                                          : 0;
  const char *cursor = found.word.next;
  int count = 0;
  for (; count < wanted && cursor != nullptr; count++) {
    const scan_field *at = line_field(&found, count);
    FUZZ_CHECK(at != nullptr, "scan_line: field %d not found", count);
    const scan_field &field = *at;
    FUZZ_CHECK(line.holds(field.begin) && field.begin <= field.end &&
                   line.holds(field.tail_end) && field.tail <= field.tail_end,
               "scan_line: field %d outside the line", count);
    size_t capacity = kCapacities[control[1 + count] % 16];
    std::vector<char> read(capacity + 1, '#'), copied(capacity + 1, '#');
    const char *next;
    if (group || count == 1) {
      next = read_quoted_padded(cursor, read.data(), capacity);
      copy_quoted_padded(&field, copied.data(), capacity);
    } else {
      size_t taken;
      next = read_token_counted(cursor, read.data(), capacity, &taken);
      FUZZ_CHECK(copy_plain(&field, copied.data(), capacity) == taken,
                 "scan_line: field %d counts otherwise", count);
    }
    FUZZ_CHECK(next == field.next, "scan_line: field %d ends elsewhere",
               count);
    FUZZ_CHECK(read == copied, "scan_line: field %d copies other bytes",
               count);
    cursor = next;
  }
  FUZZ_CHECK(line_field(&found, count) == nullptr && found.count == count &&
                 found.more == cursor,
             "scan_line: %d fields found, %d read", found.count, count);
}

// pad_field on exactly w heap bytes, so the sanitizer sees any access at or
// after w.
void check_pad_field(const uint8_t *bytes, size_t w) {
  char *text = static_cast<char *>(std::malloc(w == 0 ? 1 : w));
  std::memcpy(text, bytes, w);
  char *field = w == 0 ? text + 1 : text;  // w == 0: nothing to touch at all
  pad_field(field, w);

  size_t from = 0, to = 0;
  while (from < w && bytes[from] == ' ') from++;
  while (from + to < w && bytes[from + to] != 0) to++;
  for (size_t i = 0; i < w; i++) {
    char want = i < to ? static_cast<char>(bytes[from + i]) : ' ';
    FUZZ_CHECK(field[i] == want, "pad_field: byte %zu of %zu is %d, want %d", i,
               w, field[i], want);
  }
  std::free(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < kControlSize) return 0;
  const uint8_t *rest = data + kControlSize;
  size_t rest_size = size - kControlSize;

  size_t w = data[0] % 97;
  check_pad_field(rest, w < rest_size ? w : rest_size);

  const void *nul = std::memchr(rest, 0, rest_size);
  size_t line_size =
      nul ? static_cast<size_t>(static_cast<const uint8_t *>(nul) - rest)
          : rest_size;
  Line line{static_cast<char *>(std::malloc(line_size + 1)), line_size};
  std::memcpy(line.text, rest, line_size);
  line.text[line_size] = '\0';
  walk(line, data);
  check_line_fields(line, data);
  std::free(line.text);
  return 0;
}
