// libpq, as the PostgreSQL engine uses it: one connection, statements with
// parameters only, results in binary, and what went wrong in words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "interruption.h"
#include "libpq.h"

namespace record_store::postgres {

// Owns one result.
struct ResultFree {
  void operator()(PGresult *result) const { pq().PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultFree>;

// A parameter in binary form: bytes the caller keeps until the call ends.
struct Param {
  const char *data;
  int length;
};

// An integer in the network byte order that binary parameters take.
class Int4 {
 public:
  explicit Int4(int64_t value);
  Param param() const { return {bytes_, 4}; }

 private:
  char bytes_[4];
};

class Int8 {
 public:
  explicit Int8(int64_t value);
  Param param() const { return {bytes_, 8}; }

 private:
  char bytes_[8];
};

// An int4[] or int8[] of these values, in the binary form of an array.
class IntArray {
 public:
  IntArray(const int32_t *values, size_t count);         // int4[]
  explicit IntArray(const std::vector<int64_t> &values);  // int8[]
  Param param() const { return {bytes_.data(), static_cast<int>(bytes_.size())}; }

 private:
  void begin(int type, size_t count);
  std::string bytes_;
};

int32_t read_int4(const char *bytes);
int64_t read_int8(const char *bytes);
// A bigint, integer or smallint column of a binary result.
int64_t integer_at(const PGresult *result, int row, int column);
// The bytes of a column of a result, as they came.
std::string bytes_at(const PGresult *result, int row, int column);

class Connection {
 public:
  ~Connection();

  // Connects to the server the URI or connection string names; false with
  // problem set, where no password of the name shows.
  // timeout_seconds, when given, bounds the wait for the server to answer.
  bool connect(const std::string &uri, std::string &problem,
               const char *timeout_seconds = nullptr);

  // Runs one statement with binary parameters and results.  Null when it
  // failed: failure() then says why.  expect: the status of success.
  Result run(const char *sql, std::initializer_list<Param> params = {},
             ExecStatusType expect = PGRES_TUPLES_OK);
  // The same, for a statement that returns no rows.
  bool command(const char *sql, std::initializer_list<Param> params = {});

  // Sends a COPY ... FROM STDIN statement and then data as its rows.
  bool copy_in(const char *sql, const std::string &data);

  // Records a failure found by the caller rather than the server.
  void fail(const std::string &why) {
    failure_ = why;
    failure_state_.clear();
  }

  // Why the last statement failed, in words for a user.
  const std::string &failure() const { return failure_; }
  // The SQLSTATE of that failure, "" when the server sent none.
  const std::string &failure_state() const { return failure_state_; }
  bool lost() const { return conn_ == nullptr || pq().PQstatus(conn_) != CONNECTION_OK; }

  PGconn *get() const { return conn_; }

  // Ends the transaction, storing nothing; also once interrupted.
  void roll_back();
  // Lets statements run after record_store_interrupt(), as the one that
  // finds out what became of an interrupted commit must.
  void answer_when_interrupted() { refuses_when_interrupted_ = false; }

  // Whether the server warned, since the last forget_warnings(), that a
  // commit's wait for its synchronous standby was cancelled.
  bool warned() const { return warned_; }
  void forget_warnings() { warned_ = false; }

 private:
  bool check(const Result &result, ExecStatusType expect);
  static void take_notice(void *self, const PGresult *notice);
  // Marks a statement under way; false, with the failure set, when the
  // process has been interrupted and this connection refuses new ones.
  bool begin_statement(bool interruptible = true);
  void end_statement() { watched_.statement = 0; }

  PGconn *conn_ = nullptr;
  std::string name_;  // as the user wrote it
  bool warned_ = false;
  bool refuses_when_interrupted_ = true;
  Watched watched_;
  std::string failure_;
  std::string failure_state_;
};

}  // namespace record_store::postgres
