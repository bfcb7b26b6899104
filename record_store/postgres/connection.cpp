#include "connection.h"

#include <cstring>
#include <vector>

#include "server_name.h"

namespace record_store::postgres {
namespace {

// libpq ends its messages with a newline and may add detail lines.
std::string first_line(const char *message) {
  std::string text = message != nullptr ? message : "";
  size_t end = text.find('\n');
  if (end != std::string::npos) text.resize(end);
  for (const char *prefix : {"ERROR:  ", "FATAL:  "})
    if (text.compare(0, std::strlen(prefix), prefix) == 0)
      text.erase(0, std::strlen(prefix));
  // check() compares against this exact text to tell that a result carried no message, so the two
  // must change together.
  return text.empty() ? "no reason given" : text;
}

// Words for the failures that a user can act on; the server's own text
// for the rest.
std::string words_for(const std::string &state, const std::string &text) {
  if (state == "57P01" || state == "57P02" || state == "57P03")
    return "the server ended the connection (" + text + ")";
  if (state.compare(0, 2, "08") == 0)
    return "the connection to the server was lost (" + text + ")";
  if (state == "57014") return "interrupted (" + text + ")";
  if (state == "53100") return "the server's disk is full (" + text + ")";
  if (state == "53200") return "the server is out of memory (" + text + ")";
  if (state == "42501") return "permission denied (" + text + ")";
  return "the server refused: " + text;
}

// libpq's words for a failed connection: every line of them (the hint
// "Is the server running ...?" included), without the trailing newline.
std::string all_lines(const char *message) {
  std::string text = message != nullptr ? message : "";
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text.empty() ? "no reason given" : text;
}

// Whether libpq refused the name itself, before reaching for a server.
bool refused_as_written(const std::string &name, std::string &why) {
  char *error = nullptr;
  PQconninfoOption *options = pq().PQconninfoParse(name.c_str(), &error);
  if (options != nullptr) {
    pq().PQconninfoFree(options);
    return false;
  }
  why = all_lines(error != nullptr ? error : "out of memory");
  if (error != nullptr) pq().PQfreemem(error);
  return true;
}

}  // namespace

// Going through uint32_t keeps the two's complement bits, and the shifts 24, 16, 8 and 0 put the
// high byte first on any machine: 258 gives 00 00 01 02, -1 gives FF FF FF FF.
Int4::Int4(int64_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; i++) bytes_[i] = static_cast<char>(v >> (24 - 8 * i));
}

void IntArray::begin(int type, size_t count) {
  for (int64_t word : {int64_t{1}, int64_t{0}, int64_t{type},
                       static_cast<int64_t>(count), int64_t{1}}) {
    // dimensions, no NULLs, the element type's oid, length, first index
    Int4 put(word);
    bytes_.append(put.param().data, 4);
  }
}

IntArray::IntArray(const int32_t *values, size_t count) {
  constexpr int kInt4Type = 23;  // the int4 type's oid
  begin(kInt4Type, count);
  for (size_t i = 0; i < count; i++) {
    Int4 length(4), value(values[i]);
    bytes_.append(length.param().data, 4).append(value.param().data, 4);
  }
}

IntArray::IntArray(const std::vector<int64_t> &values) {
  constexpr int kInt8Type = 20;  // the int8 type's oid
  begin(kInt8Type, values.size());
  for (int64_t v : values) {
    Int4 length(8);
    Int8 value(v);
    bytes_.append(length.param().data, 4).append(value.param().data, 8);
  }
}

Int8::Int8(int64_t value) {
  uint64_t v = static_cast<uint64_t>(value);
  for (int i = 0; i < 8; i++) bytes_[i] = static_cast<char>(v >> (56 - 8 * i));
}

int32_t read_int4(const char *bytes) {
  uint32_t v = 0;
  // The cast matters where char is signed: 0x80 would otherwise widen to 0xFFFFFF80 and overwrite
  // the bytes already shifted in.
  for (int i = 0; i < 4; i++) v = v << 8 | static_cast<unsigned char>(bytes[i]);
  return static_cast<int32_t>(v);
}

int64_t read_int8(const char *bytes) {
  uint64_t v = 0;
  for (int i = 0; i < 8; i++) v = v << 8 | static_cast<unsigned char>(bytes[i]);
  return static_cast<int64_t>(v);
}

// The column's width picks the decoding. A NULL has length 0 and so reads as 0, as does a column
// of any other width.
int64_t integer_at(const PGresult *result, int row, int column) {
  const char *bytes = pq().PQgetvalue(result, row, column);
  switch (pq().PQgetlength(result, row, column)) {
    case 8: return read_int8(bytes);
    case 4: return read_int4(bytes);
    case 2:
      return static_cast<int16_t>(static_cast<unsigned char>(bytes[0]) << 8 |
                                  static_cast<unsigned char>(bytes[1]));
    default: return 0;
  }
}

std::string bytes_at(const PGresult *result, int row, int column) {
  return std::string(pq().PQgetvalue(result, row, column),
                     static_cast<size_t>(pq().PQgetlength(result, row, column)));
}

Connection::~Connection() {
  if (watched_.conn != nullptr) {
    forget(watched_);
    pq().PQfreeCancel(watched_.cancel);
  }
  if (conn_ != nullptr) pq().PQfinish(conn_);
}

bool Connection::begin_statement(bool interruptible) {
  static std::atomic<uint64_t> numbered{0};
  watched_.statement = ++numbered;
  if (!interruptible || !refuses_when_interrupted_ || !interrupt_requested())
    return true;
  end_statement();
  failure_state_ = "57014";
  failure_ = "interrupted: nothing more is sent to the server";
  return false;
}

void Connection::roll_back() {
  if (lost()) return;
  begin_statement(false);
  Result done(pq().PQexec(conn_, "ROLLBACK"));
  end_statement();
}

bool Connection::connect(const std::string &uri, std::string &problem,
                         const char *timeout_seconds) {
  name_ = uri;
  if (!load_libpq(problem)) return false;
  // libpq refuses a name it cannot read, or a setting of it that has no
  // meaning, before it reaches for any server: that is said as such.
  auto not_valid = [&](const std::string &why) {
    problem = "the store's name is not a valid " +
              std::string(uri.find("://") != std::string::npos
                              ? "postgresql:// URI"
                              : "key=value connection string") +
              ": " + without_passwords(why, uri);
    return false;
  };
  std::string why;
  if (refused_as_written(uri, why)) return not_valid(why);
  // The name goes to libpq as it is, so that everything libpq reads besides
  // it (PGPASSFILE, PGPASSWORD, sslmode, service files) applies as usual.
  const char *keys[] = {"dbname", "fallback_application_name",
                        timeout_seconds ? "connect_timeout" : nullptr, nullptr};
  const char *values[] = {uri.c_str(), "record_store", timeout_seconds, nullptr};
  conn_ = pq().PQconnectdbParams(keys, values, 1);
  if (conn_ != nullptr && pq().PQstatus(conn_) == CONNECTION_OK) {
    // Nothing the server says unasked goes to the host's standard error;
    // its warnings are kept for the statement that drew them.
    pq().PQsetNoticeReceiver(conn_, &Connection::take_notice, this);
    watched_.cancel = pq().PQgetCancel(conn_);
    if (watched_.cancel != nullptr) {
      watched_.conn = conn_;
      watch(watched_);
    }
    return true;
  }
  why = all_lines(conn_ != nullptr ? pq().PQerrorMessage(conn_) : "out of memory");
  for (const char *setting_refused : {"invalid ", "could not match "})
    if (why.compare(0, std::strlen(setting_refused), setting_refused) == 0)
      return not_valid(why);
  problem = "cannot connect to the server: " + without_passwords(why, uri);
  return false;
}

// Keeps the one kind of warning a caller asks about: a commit's wait for
// its synchronous standby cancelled (the plain warning of a cancel, or the
// shutdown one that says what became of the commit), not the warning a
// server's immediate shutdown sends every connection.
void Connection::take_notice(void *self, const PGresult *notice) {
  const char *severity =
      pq().PQresultErrorField(notice, PG_DIAG_SEVERITY_NONLOCALIZED);
  const char *state = pq().PQresultErrorField(notice, PG_DIAG_SQLSTATE);
  if (severity == nullptr || std::strcmp(severity, "WARNING") != 0 ||
      state == nullptr)
    return;
  if (std::strcmp(state, "01000") == 0 ||
      (std::strcmp(state, "57P01") == 0 &&
       pq().PQresultErrorField(notice, PG_DIAG_MESSAGE_DETAIL) != nullptr))
    static_cast<Connection *>(self)->warned_ = true;
}

bool Connection::check(const Result &result, ExecStatusType expect) {
  if (result != nullptr && pq().PQresultStatus(result.get()) == expect) return true;
  const char *state =
      result != nullptr ? pq().PQresultErrorField(result.get(), PG_DIAG_SQLSTATE)
                        : nullptr;
  failure_state_ = state != nullptr ? state : "";
  std::string text = first_line(result != nullptr
                                    ? pq().PQresultErrorMessage(result.get())
                                    : pq().PQerrorMessage(conn_));
  if (text == "no reason given") text = first_line(pq().PQerrorMessage(conn_));
  if (pq().PQstatus(conn_) != CONNECTION_OK && failure_state_.empty())
    failure_state_ = "08006";
  failure_ = without_passwords(words_for(failure_state_, text), name_);
  return false;
}

Result Connection::run(const char *sql, std::initializer_list<Param> params,
                       ExecStatusType expect) {
  std::vector<const char *> values;
  std::vector<int> lengths, formats;
  for (const Param &param : params) {
    values.push_back(param.data);
    lengths.push_back(param.length);
    formats.push_back(1);
  }
  if (!begin_statement()) return nullptr;
  Result result(pq().PQexecParams(conn_, sql, static_cast<int>(values.size()),
                             nullptr, values.data(), lengths.data(),
                             formats.data(), 1));
  end_statement();
  if (!check(result, expect)) return nullptr;
  return result;
}

bool Connection::command(const char *sql, std::initializer_list<Param> params) {
  return run(sql, params, PGRES_COMMAND_OK) != nullptr;
}

bool Connection::copy_in(const char *sql, const std::string &data) {
  if (!begin_statement()) return false;
  struct Ended {
    Connection *connection;
    ~Ended() { connection->end_statement(); }
  } ended_statement{this};
  Result started(pq().PQexec(conn_, sql));
  if (!check(started, PGRES_COPY_IN)) return false;
  bool sent = pq().PQputCopyData(conn_, data.data(), static_cast<int>(data.size())) == 1;
  sent = pq().PQputCopyEnd(conn_, sent ? nullptr : "the data could not be sent") == 1 && sent;
  Result ended(pq().PQgetResult(conn_));
  bool ok = check(ended, PGRES_COMMAND_OK);
  while (Result rest{pq().PQgetResult(conn_)}) {
  }
  return ok && sent;
}

}  // namespace record_store::postgres
