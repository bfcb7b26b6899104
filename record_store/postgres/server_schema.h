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

// 1: the tables.  2: and each kept session recorded (record_session,
// record_session_script), every group and item with the session that added
// it (NULL: added before history).
constexpr int kServerSchemaVersion = 2;

enum class SchemaState {
  ready,    // the store is there
  created,  // there was none, and its tables were made
  absent,   // there is none (and may_create was false)
};

// Checks what the schema holds inside the session's transaction, and makes
// the tables when it holds none of them and may_create; a store of an older
// version is brought up to date when may_create, in the same transaction,
// so it changes only when the session is kept.  version: the store's, once
// ready.  False with problem set when the store cannot be used.
bool prepare_schema(Connection &connection, bool may_create,
                    SchemaState &state, int &version, std::string &problem);

}  // namespace record_store::postgres
