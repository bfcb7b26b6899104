// The tables of a record store file, and how a file is recognised as one.
//
// A store is marked with our application id and its schema version (the
// file header's application_id and user_version), both written in the same
// transaction as the tables.  Groups take ids 1, 2, 3 ... in the order they
// are added and never lose them; an item is keyed by its group and number.
// Codes and texts are kept as blobs of exactly their width.  Of an item's
// three values only those that its type gives a meaning to are kept; the
// others are NULL.  The views groups_view and items_view show the same
// with codes and texts as text, for people who query the file themselves.
#pragma once

#include <sqlite3.h>

namespace record_store {

enum class FileKind {
  store,     // ours, of the version this library knows
  empty,     // no tables at all: a new file, ready to become a store
  foreign,   // some other database
  newer,     // ours, of a later schema version
  older,     // ours, of an earlier schema version that upgrade_schema() takes
  unknown,   // ours by its mark, of a version that never existed
  cut_short, // shorter than its own header says: pages have been lost
};

struct FileSchema {
  FileKind kind;
  int version;  // the file's user_version
};

// 1: the tables.  2: and the views groups_view and items_view.
constexpr int kSchemaVersion = 2;
constexpr int kFirstSchemaVersion = 1;

// Reads what the file holds.  Call inside a transaction.  Returns an SQLite
// result code.
int read_file_schema(sqlite3 *db, FileSchema &schema);

// Creates the tables and marks the file.  Call inside a write transaction on
// an empty file.  Returns an SQLite result code.
int create_schema(sqlite3 *db);

// Brings a store of an older schema version up to this one.  Call inside
// the write transaction of a session, so that the file changes only when
// the session is kept.  Returns an SQLite result code.
int upgrade_schema(sqlite3 *db, int version);

}  // namespace record_store
