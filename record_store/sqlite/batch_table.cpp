/*
 * Presents an in-memory array of ItemDraft as a read-only SQL table through SQLite's virtual table
 * interface. bind_batch passes the array's address and row count as statement parameters;
 * best_index routes them to filter, which stores them in a cursor that next, eof and column then
 * walk. The rows are not copied into the cursor, so the array must stay alive and unchanged until
 * the statement has finished. register_batch_table must run on a connection before a statement
 * that reads the table is prepared there.
 */
#include "batch_table.h"

#include <cstdint>
#include <new>

#include "record_batch.h"

namespace record_store {
namespace {

// sqlite3_value_pointer gives null unless this string matches the one given to
// sqlite3_bind_pointer, so filter and bind_batch share it.
constexpr const char *kPointerType = "record_store_batch";

// The order must match the table declared in connect: value1 and value2 take 5 and 6, which puts
// the hidden arguments at 7 and 8.
enum Column { group_id, number, text, type, value0, rows_argument = 7,
              count_argument = 8 };

struct Table {
  sqlite3_vtab base;
};

// base must stay the first member, because the callbacks cast SQLite's pointer to it back to a
// Cursor.
struct Cursor {
  sqlite3_vtab_cursor base;
  const ItemDraft *rows;
  sqlite3_int64 count;
  sqlite3_int64 at;
};

int connect(sqlite3 *db, void *, int, const char *const *,
            sqlite3_vtab **table, char **) {
  int rc = sqlite3_declare_vtab(
      db, "CREATE TABLE x(group_id, number, text, type, value0, value1,"
          " value2, rows HIDDEN, count HIDDEN)");
  if (rc != SQLITE_OK) return rc;
  Table *made = new (std::nothrow) Table{};
  if (made == nullptr) return SQLITE_NOMEM;
  *table = &made->base;
  return SQLITE_OK;
}

int disconnect(sqlite3_vtab *table) {
  delete reinterpret_cast<Table *>(table);
  return SQLITE_OK;
}

// Both arguments must be given, as equality constraints on the hidden
// columns; there is no plan without them.
int best_index(sqlite3_vtab *, sqlite3_index_info *info) {
  int given[2] = {-1, -1};
  for (int i = 0; i < info->nConstraint; i++) {
    const auto &constraint = info->aConstraint[i];
    if (constraint.op != SQLITE_INDEX_CONSTRAINT_EQ) continue;
    int argument = constraint.iColumn - rows_argument;
    if (argument < 0 || argument > 1) continue;
    // This rejects only the plan being tried; SQLite may offer another in which the argument is
    // usable.
    if (!constraint.usable) return SQLITE_CONSTRAINT;
    given[argument] = i;
  }
  if (given[0] < 0 || given[1] < 0) return SQLITE_CONSTRAINT;
  for (int argument = 0; argument < 2; argument++) {
    // argvIndex counts from 1, so filter gets the rows in argv[0] and the count in argv[1],
    // whatever order the constraints came in.
    info->aConstraintUsage[given[argument]].argvIndex = argument + 1;
    // Without omit SQLite may test the constraint again on each row, and column answers NULL for
    // the hidden columns, so no row would pass.
    info->aConstraintUsage[given[argument]].omit = 1;
  }
  info->estimatedCost = kHeldRows;
  return SQLITE_OK;
}

int open(sqlite3_vtab *, sqlite3_vtab_cursor **cursor) {
  Cursor *made = new (std::nothrow) Cursor{};
  if (made == nullptr) return SQLITE_NOMEM;
  *cursor = &made->base;
  return SQLITE_OK;
}

int close(sqlite3_vtab_cursor *cursor) {
  delete reinterpret_cast<Cursor *>(cursor);
  return SQLITE_OK;
}

int filter(sqlite3_vtab_cursor *base, int, const char *, int argc,
           sqlite3_value **argv) {
  Cursor *cursor = reinterpret_cast<Cursor *>(base);
  cursor->at = 0;
  cursor->rows = nullptr;
  cursor->count = 0;
  if (argc == 2) {
    cursor->rows = static_cast<const ItemDraft *>(
        sqlite3_value_pointer(argv[0], kPointerType));
    // With a null pointer the count stays 0, so eof holds at once and column never touches rows.
    if (cursor->rows != nullptr) cursor->count = sqlite3_value_int64(argv[1]);
  }
  return SQLITE_OK;
}

int next(sqlite3_vtab_cursor *cursor) {
  reinterpret_cast<Cursor *>(cursor)->at++;
  return SQLITE_OK;
}

int eof(sqlite3_vtab_cursor *base) {
  const Cursor *cursor = reinterpret_cast<Cursor *>(base);
  return cursor->at >= cursor->count;
}

int column(sqlite3_vtab_cursor *base, sqlite3_context *context, int n) {
  const Cursor *cursor = reinterpret_cast<Cursor *>(base);
  const ItemDraft &item = cursor->rows[cursor->at];
  switch (n) {
    case group_id: sqlite3_result_int64(context, item.group); break;
    case number: sqlite3_result_int(context, item.number); break;
    case text:
      sqlite3_result_blob(context, item.text, RECORD_STORE_TEXT_WIDTH,
                          SQLITE_STATIC);
      break;
    case type: sqlite3_result_int(context, item.type); break;
    default: {
      // NULL for the values the type gives no meaning to.
      int slot = n - value0;
      // A type that keeps one value gives value0 (slot 0) and NULL for value1 and value2 (slots 1
      // and 2).
      if (slot < kept_values(item.type))
        sqlite3_result_int(context, item.values[slot]);
      else
        sqlite3_result_null(context);
    }
  }
  return SQLITE_OK;
}

int rowid(sqlite3_vtab_cursor *cursor, sqlite3_int64 *id) {
  *id = reinterpret_cast<Cursor *>(cursor)->at;
  return SQLITE_OK;
}

sqlite3_module make_module() {
  sqlite3_module module{};
  module.xConnect = connect;  // no xCreate: it only exists as a function
  module.xBestIndex = best_index;
  module.xDisconnect = disconnect;
  module.xOpen = open;
  module.xClose = close;
  module.xFilter = filter;
  module.xNext = next;
  module.xEof = eof;
  module.xColumn = column;
  module.xRowid = rowid;
  return module;
}

// SQLite keeps the module's address rather than a copy, so it has to outlive every connection that
// registers it.
const sqlite3_module kModule = make_module();

}  // namespace

int register_batch_table(sqlite3 *db) {
  return sqlite3_create_module(db, "record_store_batch", &kModule, nullptr);
}

void bind_batch(sqlite3_stmt *statement, const ItemDraft *rows, size_t count) {
  // The null destructor leaves ownership of the array with the caller.
  sqlite3_bind_pointer(statement, 1, const_cast<ItemDraft *>(rows),
                       kPointerType, nullptr);
  sqlite3_bind_int64(statement, 2, static_cast<sqlite3_int64>(count));
}

}  // namespace record_store
