// Whether a journal beside a store may be played back into it.
//
// A session that is cut off leaves its journal beside the store, and the
// next connection that opens the store copies the journal's pages back into
// it.  SQLite trusts whatever file carries the journal's name, and plays
// back what it can read of it.  A journal is played back here only when it
// is whole (every record its headers count is there and passes its
// checksum) and provably made for the very state the file is in:
//
// - Every session begins by changing the file's first page, so its journal
//   holds that page as it was: with the store's identity (schema.h) and the
//   count of commits.  SQLite writes the first page only when it commits,
//   first of all its pages, and counts the commit there.  A file whose
//   count is the journal's is untouched in its header; one a commit on is
//   either this session's, part written, or a later session's that began
//   from the same state (its journal saved and put back).
// - To tell those apart, each session sets the schema cookie, in the same
//   first sector of the file as the count, to a stamp of the random value
//   SQLite chose for its journal's first header (schema_stamp()).  Only the
//   session that made this journal leaves its stamp there.  (A commit of
//   another program leaves the cookie as it was, or one on.)
// - The journal of the transaction that made the store holds no page (the
//   file had none); played back it empties the file again, which is then
//   no store at all.  It may be played back only while the file holds
//   nothing a later commit put there.
#pragma once

#include <cstdint>
#include <string>

namespace record_store {

// Why the journal of that name may not be played back into the store
// beside it (the same name without "-journal"), or "" when it may, or when
// SQLite would not play it back anyway.  unreadable: "" because a read of
// the journal or the store failed, so that it could not be told.
std::string check_journal(const std::string &journal_name, bool &unreadable);

// What is in the way when the path where a store's journal goes holds
// something that is not a journal SQLite left: a folder, a FIFO, a link,
// a file that cannot be read or written, or one that does not begin as a
// journal.  "" when nothing is, or nothing is there.  creating: SQLite is
// about to make a journal there.
std::string journal_place_problem(const std::string &journal_name,
                                  bool creating);

// The schema cookie of a session whose journal's first header has this
// nonce: what a session sets, and check_journal() looks for.
uint32_t schema_stamp(uint32_t nonce);

// The nonce of the first header of the journal of that name; false when it
// cannot be read.
bool read_journal_nonce(const std::string &journal_name, uint32_t &nonce);

}  // namespace record_store
