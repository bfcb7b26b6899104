// What the SQLite engine asks of the system's files itself, beside SQLite's
// own file layer: the one place where the platforms differ
// (system_files_posix.cpp, system_files_windows.cpp).  Paths are UTF-8, as
// SQLite takes them; on Windows they reach the system as wide strings.
#pragma once

#include <cstdint>
#include <string>

namespace record_store {

// An error as the system reports it: errno on POSIX, GetLastError() on
// Windows, as sqlite3_system_errno() gives it too.  0 for none.
using SystemError = int;

// The system error in words for a user.
std::string system_reason(SystemError error);
// Whether the error says that the disk, or the user's quota, is full.
bool is_disk_full(SystemError error);
// Whether the error says that permission was denied.
bool is_access_denied(SystemError error);
// Whether the error is the plain "input/output error", which says no more.
bool is_plain_io_error(SystemError error);

// Why the system can have no file of this name, or "": Windows reserves
// some characters (a ':' past the drive names a stream of another file).
std::string name_problem(const std::string &path);

enum class PathKind { missing, file, folder, other, unreachable };
// What path names; for unreachable, error says why.
PathKind path_kind(const std::string &path, SystemError &error);
// What the name itself is, a link not followed: a store's journal must be
// a plain file or nothing, and anything else is refused before it is
// opened (a FIFO's opening would block).  For unreachable, error says why.
enum class EntryKind { missing, file, folder, link, fifo, other, unreachable };
EntryKind entry_kind(const std::string &path, SystemError &error);
// Whether this process may write the file or folder (and, for a file, read
// it); false with error set when it may not.
bool may_write(const std::string &path, SystemError &error);
bool may_read(const std::string &path, SystemError &error);

// What tells the file that path names from every other file, for as long
// as it exists: the device and inode, or on Windows the volume serial
// number and file index.  "" when there is no such file.
std::string file_identity(const std::string &path);

// Bytes free for this process on the disk that holds folder; -1 when the
// system does not say.
int64_t free_bytes(const std::string &folder);

// Makes a file just created in folder survive a crash: SQLite syncs the
// file's contents but not the folder entry that names it.  Returns 0 or
// the system's error.  Windows keeps folder entries safe itself.
SystemError sync_folder(const std::string &folder);

// Whether the system lets a file be removed while it is open.  Windows does
// not: a file the engine made is removed only once SQLite has closed it.
extern const bool kRemovesOpenFiles;
// Removes the file, if there is one.
void remove_file(const std::string &path);

// The folder a file is in: "." for a bare file name.
std::string folder_of(const std::string &path);
// Whether SQLite may be handed path as it is: an absolute path, never
// read as a URI or ":memory:".
bool is_absolute_path(const std::string &path);

// The SQLite VFS the engine's own stands in front of.
const char *system_vfs_name();

}  // namespace record_store
