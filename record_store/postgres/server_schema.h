// The tables of a record store on a PostgreSQL server, in the schema that
// the connection's search_path selects, and how they are recognised.
//
// The table record_store_meta marks a store and gives its schema version
// and the digest of its layout (every column, type and constraint of the
// three tables) as it was made; a store whose layout is not the one it was
// made with, or not this version's, is refused.  Groups take ids 1, 2, 3 ...
// in the order they are added; codes and texts are bytea of exactly 8 and
// 80 bytes; of an item's three values only those its type gives a meaning
// to are kept, the others are NULL.
#pragma once

#include <string>

#include "connection.h"

namespace record_store::postgres {

constexpr int kServerSchemaVersion = 1;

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
