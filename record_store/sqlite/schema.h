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

#include <cstddef>
#include <string>

namespace record_store {

enum class FileKind {
  store,     // ours, of the version this library knows
  empty,     // no tables at all: a new file, ready to become a store
  foreign,   // some other database
  newer,     // ours, of a later schema version
  older,     // ours, of an earlier schema version that upgrade_schema() takes
  unknown,   // ours by its mark, of a version that never existed
  cut_short, // shorter than its own header says: pages have been lost
  altered,   // ours by its mark, but its tables are not the ones we make
};

struct FileSchema {
  FileKind kind;
  int version;  // the file's user_version
  std::string difference;  // altered: how, in words for a user
  // store, older: the indexes, triggers and views it has that this library
  // does not make, each with the statement that removes it, in words for a
  // user; empty when there are none.  A reader passes over them, a writer
  // refuses the file.
  std::string extras;
};

// Precedes the 32 hexadecimal digits of a store's identity, chosen at
// random when its table record_session is made.
#define STORE_IDENTITY_MARK "store-identity-"
constexpr size_t kIdentityDigits = 32;

// 1: the tables.  2: and the views groups_view and items_view.  3: and the
// table record_session, with the store's identity.  4: items in a rowid
// table with a unique index on (group_id, number).
constexpr int kSchemaVersion = 4;
// The first version whose stores have an identity.
constexpr int kIdentityVersion = 3;

// "RcSt": what marks a file as one of ours (the header's application_id).
constexpr int64_t kApplicationId = 0x52635374;
constexpr int kFirstSchemaVersion = 1;

// Reads what the file holds.  Call inside a transaction.  Returns an SQLite
// result code.
int read_file_schema(sqlite3 *db, FileSchema &schema);

// Creates the tables and marks the file as the store with this identity.
// Call inside a write transaction on an empty file.  Returns an SQLite
// result code.
int create_schema(sqlite3 *db, const std::string &identity);

// Brings a store of an older schema version up to this one, giving it this
// identity if it has none yet.  Call inside the write transaction of a
// session, so that the file changes only when the session is kept.  Returns
// an SQLite result code.
int upgrade_schema(sqlite3 *db, int version, const std::string &identity);

// Makes the objects of the given schema version, without marking the file:
// what a file of that version holds.  Returns an SQLite result code.
int make_schema(sqlite3 *db, int version, const std::string &identity);

// A new identity for a store.
std::string new_identity();

// The identity written in these bytes (a page of the file, or a definition
// of a table), or "" when there is none.
std::string identity_in(const unsigned char *bytes, size_t size);

// Whether the file has the schema make_schema() makes for its version: the
// same tables, columns, constraints, indexes and views, and no other table.
// False, with the first difference in words, when it does not, or when it
// cannot be compared.  True with extras set (FileSchema::extras) when the
// file has indexes, triggers or views besides.  Call inside a transaction.
bool same_schema(sqlite3 *db, int version, std::string &difference,
                 std::string &extras);

}  // namespace record_store
