// The tables of a record store on a PostgreSQL server, in the schema that
// the connection's search_path selects, and how they are recognised.
//
// The table record_store_meta marks a store and gives its schema version
// and its layout as it was made: a line for each thing that makes one of
// its tables or views what it is (columns, defaults, constraints, indexes,
// triggers, rules, policies, row-level security, persistence, inheritance,
// partitioning).  A store whose layout is not the one it was made with is
// refused, naming the difference.  A store of version 1 (whose items had
// a foreign key, and whose mark held a digest of fewer things) is read as
// it is and brought up to this version by the first session that writes,
// which compares it with the layout this version makes.  Groups take ids 1, 2, 3 ...
// in the order they are added; codes and texts are bytea of exactly 8 and
// 80 bytes; of an item's three values only those its type gives a meaning
// to are kept, the others are NULL.
#pragma once

#include <string>

#include "connection.h"

namespace record_store::postgres {

constexpr int kServerSchemaVersion = 2;

enum class SchemaState {
  ready,    // the store is there
  created,  // there was none, and its tables were made
  absent,   // there is none (and may_create was false)
};

// Checks what the schema holds inside the session's transaction, and makes
// the tables when it holds none of them and may_create.  False with problem
// set when the store cannot be used.
bool prepare_schema(Connection &connection, bool may_create,
                    SchemaState &state, std::string &problem);

}  // namespace record_store::postgres
