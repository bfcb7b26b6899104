// A store's file through one SQLite connection, over its whole life: the
// checks made before SQLite is given it, the connection, a writer's lock
// and schema or a reader's checks, the mark of the session in the file,
// and its end, kept or not, with the removal of a file it made and did not
// keep.  Only here do the platforms' files differ (system_files.h).
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>

#include "engine.h"
#include "schema.h"
#include "statements.h"

namespace record_store {

class SqliteFile {
 public:
  explicit SqliteFile(const EngineRequest &request);
  // A store that this open made, and could not finish, is taken away again.
  ~SqliteFile();
  SqliteFile(const SqliteFile &) = delete;
  SqliteFile &operator=(const SqliteFile &) = delete;

  // Opens the store for a writer's session or a reader, with its
  // statements prepared; false with problem set.  identity: see
  // EngineOpener.
  bool open(std::string &identity, std::string &problem);
  // The open is done: from now on the session decides what is kept.
  void opened() { opened_ = true; }
  // Fails the open with the database's reason for rc; false.
  bool refuse_database(int rc);

  sqlite3 *db() const { return db_; }
  const Statements &statements() const { return statements_; }
  bool reader() const { return reader_; }

  // Marks the session in the file before its first change
  // (commit_outcome.h); nothing else may be using the connection.  An
  // SQLite result code.
  int mark_before_change();
  bool marked() const { return marked_; }

  // Ends a writer's session: commits, unless rc, the result of putting the
  // last of it in, failed already.  Nothing else may be using the
  // connection.  read_failed: see reason().  A RECORD_STORE_* result,
  // record_store_last_error() saying what became of a session that failed.
  int32_t commit(int rc, bool read_failed);
  // Whether commit() tried the session's COMMIT: from then on, what became
  // of the session is what the commit says.
  bool commit_tried() const { return commit_tried_; }
  void roll_back();

  // Why the database gave result rc, in words for a user; read_failed:
  // whether a read of the file failed in work done for the session on
  // another thread (the worker's).
  std::string reason(int rc, bool read_failed);

 private:
  bool refuse(const std::string &reason);
  std::string why(sqlite3 *db, int rc);
  bool connect();
  static int commit_allowed(void *file);
  int commit_now();
  int read_schema(FileSchema &schema);
  int undo_cut_off_session();
  bool check_reader();
  bool begin_writer();
  bool still_the_same_file() const;
  bool check_kind(const FileSchema &schema);
  int32_t end_failed_commit(int rc, bool committing);
  void remove_made_file();
  void close();

  // The store as the user named it, and as SQLite must be given it.
  std::string shown_;
  std::string for_open_;
  bool reader_;
  int wait_ms_;
  sqlite3 *db_ = nullptr;
  Statements statements_{};
  std::string *problem_ = nullptr;
  std::string *identity_ = nullptr;
  std::string file_key_;  // which file it is, once it exists (file_identity)
  bool opened_ = false;
  bool made_file_ = false;  // there was no file, and this session made one
  bool remove_when_closed_ = false;
  // What marks this session in the file (commit_outcome.h), once marked:
  // before its first change.
  bool marked_ = false;
  int64_t token_ = 0;
  bool read_failed_ = false;  // on another thread, not yet told
  bool committing_ = false;    // in commit_now()
  bool commit_tried_ = false;  // the session's COMMIT, by commit()
  bool transaction_lost_ = false;  // a commit not made here was refused
};

}  // namespace record_store
