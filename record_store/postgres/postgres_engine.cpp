// The PostgreSQL engine: a store in the tables of one schema of one
// database, a session being one transaction of one connection.
//
// Sessions on one store queue on a transaction-scoped advisory lock that
// store_open takes; it ends with the transaction, so a host that dies or
// loses its connection releases it, and the server rolls its session back.
//
// No round trip per script line: a group's item numbers are read with the
// group when it is looked up by code, and kept while the group is among the
// last few used; new items go in batches with COPY.
#include <chrono>
#include <cstring>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "connection.h"
#include "engine.h"
#include "failure_text.h"
#include "item_copy.h"
#include "padded_copy.h"
#include "server_name.h"
#include "server_schema.h"
#include "settings.h"

namespace record_store {
namespace postgres {
namespace {

constexpr int kFailed = 1;
// "RcSt", with the schema's name, keys the lock of one store.
constexpr int32_t kLockKey = 0x52635374;

Param bytes(const char *data, int width) { return {data, width}; }

// A fixed-width bytea column.
void copy_bytes(const PGresult *result, int row, int column, char *out,
                size_t width) {
  copy_padded(pq().PQgetvalue(result, row, column),
              static_cast<size_t>(pq().PQgetlength(result, row, column)), out,
              width);
}

// The items of a result of number, text, type, value0, value1, value2.
void take_items(const PGresult *r, uint32_t group, std::vector<Visited> &out) {
  for (int row = 0; row < pq().PQntuples(r); row++) {
    Visited &visited = out.emplace_back();
    visited.is_group = false;
    record_store_item &item = visited.item;
    item.group = group;
    item.number = static_cast<int32_t>(integer_at(r, row, 0));
    copy_bytes(r, row, 1, item.text, RECORD_STORE_TEXT_WIDTH);
    item.type = static_cast<int32_t>(integer_at(r, row, 2));
    // NULL, for a value the type gives no meaning, reads as 0.
    for (int slot = 0; slot < RECORD_STORE_VALUE_COUNT; slot++)
      item.values[slot] = pq().PQgetisnull(r, row, 3 + slot)
                              ? 0
                              : static_cast<int32_t>(integer_at(r, row, 3 + slot));
  }
}

class PostgresEngine final : public Engine {
 public:
  PostgresEngine(bool reader, int wait_ms) : reader_(reader), wait_ms_(wait_ms) {}

  bool open(const EngineRequest &request, std::string &identity,
            std::string &problem) {
    uri_ = request.name;
    shown_ = request.shown;
    if (!connection_.connect(request.name, problem)) return false;
    if (reader_) {
      if (!connection_.command("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"))
        return fail_open(problem);
      Result recovering = connection_.run("SELECT pg_is_in_recovery()");
      if (recovering == nullptr) return fail_open(problem);
      standby_ = bytes_at(recovering.get(), 0, 0) == std::string(1, '\1');
      // A database that holds no store yet reads as an empty one, as the
      // first session would find it; nothing is made.
      SchemaState state;
      int version = 0;
      bool ok = prepare_schema(connection_, false, state, version, problem);
      connection_.command(ok ? "COMMIT" : "ROLLBACK");
      no_store_ = state == SchemaState::absent;
      has_history_ = !no_store_ && version >= kServerSchemaVersion;
      return ok;
    }
    // Read committed: each statement sees every session committed before
    // it, so after the lock this one sees all that went before it.
    if (!connection_.command("BEGIN ISOLATION LEVEL READ COMMITTED"))
      return fail_open(problem);
    Result where = connection_.run(
        "SELECT current_database(), coalesce(current_schema(), ''),"
        " pg_is_in_recovery()");
    if (where == nullptr) return fail_open(problem);
    if (bytes_at(where.get(), 0, 2) == std::string(1, '\1')) {
      problem = "the server is a read-only standby, and a session that adds "
                "to the store needs its primary (name it, or let libpq find "
                "it among several hosts with target_session_attrs=read-write)";
      return false;
    }
    std::string schema = bytes_at(where.get(), 0, 1);
    if (schema.empty()) {
      problem = "the connection's search_path names no schema that exists, "
                "so there is nowhere to keep the store";
      return false;
    }
    const char *host = pq().PQhost(connection_.get());
    const char *port = pq().PQport(connection_.get());
    identity = std::string("postgresql:") + (host ? host : "") + ":" +
               (port ? port : "") + "/" + bytes_at(where.get(), 0, 0) + "/" +
               schema;
    if (has_session_on(identity)) {
      problem = "this process has a session open on this store already";
      return false;
    }
    if (!take_lock(problem)) return false;
    SchemaState state;
    int version = 0;
    if (!prepare_schema(connection_, true, state, version, problem))
      return false;
    // A new store's tables are committed on their own, as a SQLite store's
    // file is, so that readers find a store, if an empty one, from now on.
    // That commit holds no records, so it waits for no standby: a standby
    // that never comes cannot stop a run before its session has begun (a
    // new primary without the tables makes them again).
    if (state == SchemaState::created &&
        !(connection_.command("SET LOCAL synchronous_commit = local") &&
          connection_.command("COMMIT") &&
          connection_.command("BEGIN ISOLATION LEVEL READ COMMITTED") &&
          take_lock(problem) &&
          prepare_schema(connection_, false, state, version, problem)))
      return problem.empty() ? fail_open(problem) : false;
    int64_t highest = 0;
    if (highest_group(highest) != kDone) return fail_open(problem);
    next_group_id_ = highest + 1;
    // The serial this session is recorded with, should it be kept: sessions
    // on the store run one after the other, under the lock.
    Result last = connection_.run(
        "SELECT coalesce(max(serial), 0) + 1 FROM record_session");
    if (last == nullptr) return fail_open(problem);
    serial_ = integer_at(last.get(), 0, 0);
    copy_.set_session(serial_);
    has_history_ = true;
    return true;
  }

  int find_group(const char *code, uint32_t &id, bool &found) override {
    // The group and its numbers in one query: applying a script again costs
    // this one round trip for each group.
    Result rows = connection_.run(
        "SELECT g.id, i.number FROM record_group AS g"
        " LEFT JOIN record_item AS i ON i.group_id = g.id WHERE g.code = $1",
        {bytes(code, RECORD_STORE_CODE_WIDTH)});
    if (rows == nullptr) return kFailed;
    found = pq().PQntuples(rows.get()) > 0;
    if (!found) return kDone;
    id = static_cast<uint32_t>(integer_at(rows.get(), 0, 0));
    take_numbers(id, rows.get(), 1);
    return kDone;
  }

  int group_exists(uint32_t id, bool &exists) override {
    Int8 key(id);
    Result rows = connection_.run("SELECT 1 FROM record_group WHERE id = $1",
                                  {key.param()});
    if (rows == nullptr) return kFailed;
    exists = pq().PQntuples(rows.get()) > 0;
    return kDone;
  }

  int insert_group(const GroupDraft &group, uint32_t &id) override {
    Int8 key(next_group_id_);
    Int8 session(serial_);
    Result done = connection_.run(
        "INSERT INTO record_group(id, code, text, session)"
        " VALUES ($1, $2, $3, $4) ON CONFLICT (code) DO NOTHING",
        {key.param(), bytes(group.code, RECORD_STORE_CODE_WIDTH),
         bytes(group.text, RECORD_STORE_TEXT_WIDTH), session.param()},
        PGRES_COMMAND_OK);
    if (done == nullptr) return kFailed;
    if (std::strcmp(pq().PQcmdTuples(done.get()), "1") != 0) return kDuplicate;
    id = static_cast<uint32_t>(next_group_id_++);
    keep_numbers(id);  // a new group has none
    return kDone;
  }

  int highest_group(int64_t &id) override {
    Result rows = connection_.run("SELECT coalesce(max(id), 0) FROM record_group");
    if (rows == nullptr) return kFailed;
    id = integer_at(rows.get(), 0, 0);
    return kDone;
  }

  int has_item(uint32_t group, int32_t number, bool &present) override {
    const std::unordered_set<int32_t> *numbers = nullptr;
    if (int rc = load_numbers(group, numbers)) return rc;
    present = numbers->count(number) > 0;
    return kDone;
  }

  int add_missing_item(const ItemDraft &item) override {
    auto known = numbers_.find(item.group);
    if (known != numbers_.end()) {
      known->second.insert(item.number);
      numbers_kept_++;
    }
    copy_.add(item);
    return copy_.full() ? send_items() : kDone;
  }

  int insert_item(const ItemDraft &item) override {
    bool present = false;
    if (int rc = has_item(item.group, item.number, present)) return rc;
    if (present) return kDuplicate;
    return add_missing_item(item);
  }

  int count(int64_t *groups, int64_t *items) override {
    if (no_store_) {
      if (groups != nullptr) *groups = 0;
      if (items != nullptr) *items = 0;
      return kDone;
    }
    if (int rc = send_items()) return rc;
    // One statement, so one snapshot, for a reader too.
    Result rows = connection_.run(
        "SELECT (SELECT count(*) FROM record_group),"
        " (SELECT count(*) FROM record_item)");
    if (rows == nullptr) return kFailed;
    if (groups != nullptr) *groups = integer_at(rows.get(), 0, 0);
    if (items != nullptr) *items = integer_at(rows.get(), 0, 1);
    return kDone;
  }

  // A reader's walk reads in one snapshot from its first batch to its end:
  // a transaction that keeps no writer waiting.  walk is 1 while this walk
  // has its transaction open, 0 when the walk is inside another's.
  int in_walk_snapshot(int64_t &walk,
                       const std::function<int()> &read) override {
    if (int rc = send_items()) return rc;
    if (reader_ && walk < 0) {
      walk = 0;
      if (pq().PQtransactionStatus(connection_.get()) == PQTRANS_IDLE) {
        if (!connection_.command(
                "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"))
          return kFailed;
        walk = 1;
      }
    }
    return read();
  }

  void end_walk(int64_t &walk) override {
    if (walk == 1) connection_.roll_back();
    walk = -1;
  }

  int next_group(int64_t after, record_store_group &group, bool &found) override {
    found = false;
    if (no_store_) return kDone;
    Int8 key(after);
    Result rows = connection_.run(
        "SELECT id, code, text FROM record_group WHERE id > $1 ORDER BY id"
        " LIMIT 1",
        {key.param()});
    return take_group(rows, group, found);
  }

  int items_after(uint32_t group, int64_t after, int room,
                  std::vector<Visited> &out) override {
    Int8 key(group);
    // Numbers are int4: a bound below all of them reads from the first.
    Int4 from(after < INT32_MIN ? INT32_MIN : after);
    Int8 limit(room);
    const char *sql =
        after < INT32_MIN
            ? "SELECT number, text, type, value0, value1, value2 FROM"
              " record_item WHERE group_id = $1 AND number >= $2"
              " ORDER BY number LIMIT $3"
            : "SELECT number, text, type, value0, value1, value2 FROM"
              " record_item WHERE group_id = $1 AND number > $2"
              " ORDER BY number LIMIT $3";
    Result rows = connection_.run(sql, {key.param(), from.param(), limit.param()});
    if (rows == nullptr) return kFailed;
    take_items(rows.get(), group, out);
    return kDone;
  }

  // One query for them all, rather than reading along the group.
  int items_numbered(uint32_t group, const int32_t *numbers, size_t count,
                     std::vector<Visited> &out) override {
    if (no_store_ || count == 0) return kDone;
    Int8 key(group);
    IntArray wanted(numbers, count);
    Result rows = connection_.run(
        "SELECT number, text, type, value0, value1, value2 FROM record_item"
        " WHERE group_id = $1 AND number = ANY($2::int4[]) ORDER BY number",
        {key.param(), wanted.param()});
    if (rows == nullptr) return kFailed;
    take_items(rows.get(), group, out);
    return kDone;
  }

  int keep_history(const RunHistory &run) override {
    if (int rc = send_items()) return rc;
    Int8 serial(serial_), groups(run.groups_added), items(run.items_added);
    Int8 lines(run.lines_read);
    auto text = [](const std::string &value) {
      return Param{value.empty() ? nullptr : value.data(),
                   static_cast<int>(value.size())};
    };
    if (!connection_.command(
            "INSERT INTO record_session(serial, started, ended, host,"
            " user_name, program, lines_read, groups_added, items_added)"
            " VALUES ($1, $2, $3, $4, $5, $6, nullif($7::bigint, -1), $8, $9)",
            {serial.param(), text(run.started), text(run.ended),
             text(run.host), text(run.user), text(run.program), lines.param(),
             groups.param(), items.param()}))
      return kFailed;
    for (size_t i = 0; i < run.scripts.size(); i++) {
      const ScriptRun &script = run.scripts[i];
      Int4 position(static_cast<int64_t>(i + 1));
      Int8 size(script.size);
      if (!connection_.command(
              "INSERT INTO record_session_script(session, position, name,"
              " size, digest) VALUES ($1, $2, $3, $4, $5)",
              {serial.param(), position.param(),
               {script.name.data(), static_cast<int>(script.name.size())},
               size.param(), text(script.digest)}))
        return kFailed;
    }
    return kDone;
  }

  int sessions_before(int64_t before, int room,
                      std::vector<HistoryEntry> &out) override {
    if (!has_history_) return kDone;
    Int8 below(before), limit(room);
    Result rows = connection_.run(
        "SELECT serial, started, ended, coalesce(host, ''),"
        " coalesce(user_name, ''), coalesce(program, ''),"
        " coalesce(lines_read, -1), groups_added, items_added"
        " FROM record_session WHERE serial < $1"
        " ORDER BY serial DESC LIMIT $2",
        {below.param(), limit.param()});
    if (rows == nullptr) return kFailed;
    const PGresult *r = rows.get();
    for (int row = 0; row < pq().PQntuples(r); row++) {
      HistoryEntry &entry = out.emplace_back();
      entry.serial = integer_at(r, row, 0);
      entry.started = bytes_at(r, row, 1);
      entry.ended = bytes_at(r, row, 2);
      entry.host = bytes_at(r, row, 3);
      entry.user = bytes_at(r, row, 4);
      entry.program = bytes_at(r, row, 5);
      entry.lines_read = integer_at(r, row, 6);
      entry.groups_added = integer_at(r, row, 7);
      entry.items_added = integer_at(r, row, 8);
      Int8 serial(entry.serial);
      Result scripts = connection_.run(
          "SELECT name, size, digest FROM record_session_script WHERE session = $1 ORDER BY position",
          {serial.param()});
      if (scripts == nullptr) return kFailed;
      for (int each = 0; each < pq().PQntuples(scripts.get()); each++)
        entry.scripts.push_back({bytes_at(scripts.get(), each, 0),
                                 integer_at(scripts.get(), each, 1),
                                 bytes_at(scripts.get(), each, 2)});
    }
    return kDone;
  }

  // A store from before history holds only records of no session.
  int next_group_of(int64_t serial, int64_t after, record_store_group &group,
                    bool &found) override {
    found = false;
    if (!has_history_) return serial == 0 ? next_group(after, group, found) : kDone;
    Int8 key(after), session(serial);
    Result rows = connection_.run(
        "SELECT id, code, text FROM record_group AS g WHERE id > $1 AND"
        " (session IS NOT DISTINCT FROM nullif($2::bigint, 0) OR EXISTS"
        " (SELECT 1 FROM record_item WHERE group_id = g.id AND"
        " session IS NOT DISTINCT FROM nullif($2::bigint, 0)))"
        " ORDER BY id LIMIT 1",
        {key.param(), session.param()});
    return take_group(rows, group, found);
  }

  int items_of_after(int64_t serial, uint32_t group, int64_t after, int room,
                     std::vector<Visited> &out) override {
    if (!has_history_)
      return serial == 0 ? items_after(group, after, room, out) : kDone;
    Int8 key(group), from(after), limit(room), session(serial);
    Result rows = connection_.run(
        "SELECT number, text, type, value0, value1, value2 FROM record_item"
        " WHERE group_id = $1 AND number > $2::bigint AND"
        " session IS NOT DISTINCT FROM nullif($4::bigint, 0)"
        " ORDER BY number LIMIT $3",
        {key.param(), from.param(), limit.param(), session.param()});
    if (rows == nullptr) return kFailed;
    take_items(rows.get(), group, out);
    return kDone;
  }

  int32_t commit() override {
    if (send_items() != kDone) return not_stored(connection_.failure());
    // The transaction's id, to learn afterwards whether it committed should
    // the connection break before the server's answer arrives.
    Result id = connection_.run("SELECT pg_current_xact_id()::text");
    if (id == nullptr) return not_stored(connection_.failure());
    std::string xact = bytes_at(id.get(), 0, 0);
    connection_.forget_warnings();
    commit_tried_ = true;
    Result done = connection_.run("COMMIT", {}, PGRES_COMMAND_OK);
    // The one warning a commit draws: its wait for a synchronous standby
    // was cancelled (by an interrupt, or on the server), after the commit
    // was made on the primary.
    bool unconfirmed = connection_.warned();
    if (done == nullptr) {
      if (!connection_.lost()) return not_stored(connection_.failure());
      switch (outcome_of(xact)) {
        case Outcome::committed:
          if (unconfirmed || interrupt_requested())
            return stored_unconfirmed(connection_.failure());
          return RECORD_STORE_OK;
        case Outcome::not_committed: return not_stored(connection_.failure());
        case Outcome::unknown: break;
      }
      set_last_error(shown_, connection_.failure() +
                                 " while the session was being committed, "
                                 "and whether it was stored could not be "
                                 "found out: the next session or a dump "
                                 "will show it");
      return RECORD_STORE_OUTCOME_UNKNOWN;
    }
    // A transaction that had failed ends in a rollback, whatever was asked.
    if (std::strcmp(pq().PQcmdStatus(done.get()), "COMMIT") != 0)
      return not_stored("the server rolled the session back");
    if (unconfirmed)
      return stored_unconfirmed("the wait for the standby was cancelled");
    return RECORD_STORE_OK;
  }

  void roll_back() override { connection_.roll_back(); }

  bool commit_tried() const override { return commit_tried_; }

  std::string reason(int) override { return connection_.failure(); }

  std::string note() const override {
    return standby_ ? "the server is a hot standby: the store is shown as "
                      "far as the standby has applied its primary's commits"
                    : "";
  }

  std::string no_store() const override {
    return no_store_ ? "the database holds no store's tables (in the first "
                       "schema of its search_path)"
                     : "";
  }

 private:
  // The group of a result of id, code, text, if it has a row.
  static int take_group(const Result &rows, record_store_group &group,
                        bool &found) {
    if (rows == nullptr) return kFailed;
    found = pq().PQntuples(rows.get()) > 0;
    if (!found) return kDone;
    group.id = static_cast<uint32_t>(integer_at(rows.get(), 0, 0));
    copy_bytes(rows.get(), 0, 1, group.code, RECORD_STORE_CODE_WIDTH);
    copy_bytes(rows.get(), 0, 2, group.text, RECORD_STORE_TEXT_WIDTH);
    return kDone;
  }

  int32_t not_stored(const std::string &reason) {
    set_last_error(shown_, reason + "; nothing of this session was stored");
    roll_back();
    return RECORD_STORE_FAILED;
  }

  // Committed on the primary; its synchronous standby may not have it yet.
  int32_t stored_unconfirmed(const std::string &why) {
    set_last_error(shown_, "the session is stored on the primary, and not "
                           "yet confirmed by its standby (" + why +
                           "): a dump of the standby may not show it until "
                           "the standby has caught up");
    return RECORD_STORE_NOT_DURABLE;
  }

  bool fail_open(std::string &problem) {
    problem = connection_.failure();
    return false;
  }

  bool take_lock(std::string &problem) {
    Int4 key(kLockKey);
    if (wait_ms_ == 0) {
      Result got = connection_.run(
          "SELECT pg_try_advisory_xact_lock($1, hashtext(current_schema()))",
          {key.param()});
      if (got == nullptr) return fail_open(problem);
      if (pq().PQgetlength(got.get(), 0, 0) == 1 && pq().PQgetvalue(got.get(), 0, 0)[0])
        return true;
      problem = busy_reason(0);
      return false;
    }
    std::string timeout = std::to_string(wait_ms_) + "ms";
    if (connection_.run("SELECT set_config('lock_timeout', $1::text, true)",
                        {{timeout.data(), static_cast<int>(timeout.size())}}) ==
        nullptr)
      return fail_open(problem);
    if (connection_.run("SELECT pg_advisory_xact_lock($1, hashtext(current_schema()))",
                        {key.param()}) != nullptr)
      return true;
    if (connection_.failure_state() == "55P03")
      problem = busy_reason(wait_ms_);
    else
      fail_open(problem);
    return false;
  }

  // An empty set of numbers for the group, kept from now on; the sets of
  // other groups go when they hold too many numbers between them.
  std::unordered_set<int32_t> &keep_numbers(uint32_t group) {
    if (numbers_kept_ > kMostNumbersKept || numbers_.size() >= kMostGroupsKept) {
      numbers_.clear();
      numbers_kept_ = 0;
    }
    std::unordered_set<int32_t> &numbers = numbers_[group];
    numbers_kept_ -= numbers.size();
    numbers.clear();
    return numbers;
  }

  // Keeps the numbers in column of rows as the group's, with those of its
  // items still waiting to be sent.
  void take_numbers(uint32_t group, const PGresult *rows, int column) {
    std::unordered_set<int32_t> &numbers = keep_numbers(group);
    for (int row = 0; row < pq().PQntuples(rows); row++)
      if (!pq().PQgetisnull(rows, row, column))
        numbers.insert(static_cast<int32_t>(integer_at(rows, row, column)));
    for (const auto &[g, number] : copy_.keys())
      if (g == group) numbers.insert(number);
    numbers_kept_ += numbers.size();
  }

  // The group's numbers, read once while they are kept.
  int load_numbers(uint32_t group,
                   const std::unordered_set<int32_t> *&numbers) {
    auto known = numbers_.find(group);
    if (known == numbers_.end()) {
      Int8 key(group);
      Result rows = connection_.run(
          "SELECT number FROM record_item WHERE group_id = $1", {key.param()});
      if (rows == nullptr) return kFailed;
      take_numbers(group, rows.get(), 0);
      known = numbers_.find(group);
    }
    numbers = &known->second;
    return kDone;
  }

  int send_items() { return copy_.send(connection_) ? kDone : kFailed; }

  enum class Outcome { committed, not_committed, unknown };

  // Asks the server, on a connection of its own, what became of the
  // transaction with this id.  A server that cannot be reached is asked
  // again for a few seconds: a standby may be taking over from a primary
  // that died in the commit, and then it holds the answer.
  Outcome outcome_of(const std::string &xact) {
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    for (;;) {
      Connection asking;
      std::string ignored;
      if (asking.connect(uri_, ignored, "2")) return outcome_on(asking, xact);
      if (interrupt_requested() || std::chrono::steady_clock::now() > give_up)
        return Outcome::unknown;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  }

  static Outcome outcome_on(Connection &asking, const std::string &xact) {
    asking.answer_when_interrupted();
    Result status = asking.run("SELECT coalesce(pg_xact_status($1::text::xid8), '')",
                               {{xact.data(), static_cast<int>(xact.size())}});
    // An id beyond any this server has given: its history, the one that
    // counts now, never had that transaction.
    if (status == nullptr)
      return asking.failure_state() == "22023" ? Outcome::not_committed
                                               : Outcome::unknown;
    std::string said = bytes_at(status.get(), 0, 0);
    if (said == "committed") return Outcome::committed;
    if (said == "aborted") return Outcome::not_committed;
    return Outcome::unknown;
  }

  Connection connection_;
  std::string uri_;
  std::string shown_;  // the URI fit for messages
  bool reader_;
  bool no_store_ = false;  // a reader of a database that holds no store yet
  bool has_history_ = false;  // the store is of a version that records it
  int64_t serial_ = 0;        // a writer's, as it will be recorded
  bool standby_ = false;   // a reader on a hot standby
  bool commit_tried_ = false;  // COMMIT was sent
  int wait_ms_;
  int64_t next_group_id_ = 1;
  ItemCopy copy_;
  // The item numbers of the groups this session dealt with last, and how
  // many they are; the bounds keep memory flat however long the script.
  static constexpr size_t kMostGroupsKept = 16;
  static constexpr size_t kMostNumbersKept = 1 << 16;
  std::unordered_map<uint32_t, std::unordered_set<int32_t>> numbers_;
  size_t numbers_kept_ = 0;
};

}  // namespace

std::optional<std::string> claims(const std::string &name) {
  if (!names_a_server(name)) return std::nullopt;
  return shown_server_name(name);
}

}  // namespace postgres

std::unique_ptr<Engine> open_postgres_engine(const EngineRequest &request,
                                             std::string &identity,
                                             std::string &problem) {
  auto engine = std::make_unique<postgres::PostgresEngine>(request.reader,
                                                           request.wait_ms);
  if (!engine->open(request, identity, problem)) return nullptr;
  return engine;
}

}  // namespace record_store
