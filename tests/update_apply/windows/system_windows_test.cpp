// What update-apply.exe's Windows files must do that only Windows' own
// rules can show: sharing, deleting open files, full paths, wide names.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>

#include "apply/script_file.h"
#include "src/wide_text.h"
#include "system/dry_run_files.h"
#include "system/environment.h"
#include "system/file_access.h"
#include "system/program_location.h"
#include "system/scratch_files.h"

namespace {

using record_store::wide_from_utf8;

bool exists(const std::string &path) {
  return GetFileAttributesW(wide_from_utf8(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The newest file whose name begins with name_start in the scratch folder.
std::string scratch_file_named(const char *name_start) {
  WIN32_FIND_DATAW found;
  std::wstring pattern = wide_from_utf8(path_in_folder(scratch_folder(), name_start)) + L"*";
  HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return "";
  FindClose(search);
  return path_in_folder(scratch_folder(), record_store::utf8_from_wide(found.cFileName).c_str());
}

// A private folder with a file in it, both removed at the end.
class Folder {
 public:
  Folder() : path_(make_private_folder("system-windows-test.")) {}
  ~Folder() {
    remove_file(file_);
    remove_folder(path_);
  }
  const std::string &path() const { return path_; }
  std::string write(const char *name, const std::string &bytes) {
    file_ = path_in_folder(path_, name);
    HANDLE out = CreateFileW(wide_from_utf8(file_).c_str(), GENERIC_WRITE, 0, nullptr,
                             CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(out);
    return file_;
  }

 private:
  std::string path_;
  std::string file_;
};

TEST(ScratchFile, IsNobodyElsesAndGoesWithItsLastHandle) {
  int descriptor = private_scratch_file("update-apply-test-");
  ASSERT_GE(descriptor, 0);
  std::string name = scratch_file_named("update-apply-test-");
  ASSERT_FALSE(name.empty());
  HANDLE other = CreateFileW(wide_from_utf8(name).c_str(), GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(other, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));

  // Written and read at offsets, out of order.
  ASSERT_TRUE(write_all_at(descriptor, "world", 5, 6));
  ASSERT_TRUE(write_all_at(descriptor, "hello ", 6, 0));
  char back[11];
  EXPECT_EQ(read_at(descriptor, back, sizeof back, 0), 11);
  EXPECT_EQ(std::string(back, 11), "hello world");
  EXPECT_EQ(read_at(descriptor, back, sizeof back, 11), 0);

  close_file(descriptor);
  EXPECT_FALSE(exists(name));
}

TEST(PrivateFolder, IsMadeAndRemoved) {
  std::string folder;
  {
    Folder made;
    folder = made.path();
    ASSERT_FALSE(folder.empty());
    EXPECT_TRUE(exists(folder));
    EXPECT_TRUE(path_is_missing(path_in_folder(folder, "records.db")));
    EXPECT_TRUE(path_is_missing(path_in_folder(folder, "no\\records.db")));
  }
  EXPECT_TRUE(path_is_missing(folder));
}

TEST(Script, AWideNameOpensAndAFolderIsOne) {
  Folder folder;
  std::string name = folder.write("\xc3\xbc\xe2\x82\xac.upd", "ADD_GROUP \"G\",\"T\"\n");
  std::unique_ptr<ScriptFile> script = ScriptFile::open(name);
  EXPECT_EQ(script->size(), 18);
  std::string why;
  EXPECT_TRUE(script->unchanged(why)) << why;

  int descriptor = open_to_read(folder.path());
  ASSERT_GE(descriptor, 0);
  FileFacts facts;
  ASSERT_TRUE(file_facts(descriptor, facts));
  EXPECT_TRUE(facts.directory);
  close_file(descriptor);
}

// Another process may write to a script while it is applied, as on POSIX;
// the handle still tells.
TEST(Script, AWriteOfTheSameSizeIsSeenThroughTheHandle) {
  Folder folder;
  std::string name = folder.write("s.upd", "ADD_GROUP \"A\",\"T\"\n");
  std::unique_ptr<ScriptFile> script = ScriptFile::open(name);
  HANDLE writer = CreateFileW(wide_from_utf8(name).c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(writer, "ADD_GROUP \"B\"", 13, &written, nullptr));
  // A write within the clock's last step changes nothing the file keeps;
  // a later one is what the check is for.
  FILETIME later;
  GetSystemTimeAsFileTime(&later);
  later.dwHighDateTime += 1;
  ASSERT_TRUE(SetFileTime(writer, nullptr, nullptr, &later));
  CloseHandle(writer);
  std::string why;
  EXPECT_FALSE(script->unchanged(why));
  EXPECT_NE(why.find("written to after it was checked"), std::string::npos) << why;
}

TEST(Settings, AreWideInTheEnvironment) {
  ASSERT_TRUE(set_environment_setting("UPDATE_APPLY_TEST", "C:\\St\xc3\xb6re\\r.db"));
  wchar_t wide[64];
  ASSERT_GT(GetEnvironmentVariableW(L"UPDATE_APPLY_TEST", wide, 64), 0u);
  EXPECT_EQ(std::wstring(wide), L"C:\\St\u00f6re\\r.db");
  EXPECT_EQ(environment_setting("UPDATE_APPLY_TEST"), "C:\\St\xc3\xb6re\\r.db");
  ASSERT_TRUE(set_environment_setting("UPDATE_APPLY_TEST", ""));
  EXPECT_EQ(environment_setting("UPDATE_APPLY_TEST"), "");
  SetEnvironmentVariableW(L"UPDATE_APPLY_TEST", nullptr);
  EXPECT_EQ(environment_setting("UPDATE_APPLY_TEST"), std::nullopt);
}

// The loader searches for any path that is not full, so every path it gets
// is full, with backslashes and no "." or "..".
TEST(ProgramLocation, PathsForTheLoaderAreFull) {
  wchar_t own[MAX_PATH];
  DWORD length = GetModuleFileNameW(nullptr, own, MAX_PATH);
  std::string exe = record_store::utf8_from_wide(std::wstring(own, length));
  std::string folder = exe.substr(0, exe.rfind('\\'));
  EXPECT_EQ(beside_this_program("./update_plugin.dll"), folder + "\\update_plugin.dll");
  EXPECT_EQ(beside_this_program("../lib/x/p.dll"),
            folder.substr(0, folder.rfind('\\')) + "\\lib\\x\\p.dll");

  wchar_t current[MAX_PATH];
  length = GetCurrentDirectoryW(MAX_PATH, current);
  std::string here = record_store::utf8_from_wide(std::wstring(current, length));
  if (here.back() != '\\') here += '\\';
  EXPECT_EQ(as_file_path("p.dll"), here + "p.dll");
  EXPECT_EQ(as_file_path("sub/p.dll"), here + "sub\\p.dll");
}

// A dry run refuses a journal that the store would play back: one with the
// journal's mark, beside a store whose reserved byte nobody holds.
TEST(DryRunFiles, OnlyAMarkedJournalNobodyWritesIsLeft) {
  const std::string marked("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7" "rest", 12);
  Folder store_folder;
  std::string store = store_folder.write("s.db", "store");
  std::string journal = store + "-journal";
  auto write_journal = [&](const std::string &bytes) {
    HANDLE out = CreateFileW(wide_from_utf8(journal).c_str(), GENERIC_WRITE, 0, nullptr,
                             CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(out);
  };
  EXPECT_FALSE(left_a_journal(store));
  write_journal("not a journal");
  EXPECT_FALSE(left_a_journal(store));
  write_journal(marked);
  EXPECT_TRUE(left_a_journal(store));

  // A writer holds the reserved byte: its journal is its own, in use.
  HANDLE writer = CreateFileW(wide_from_utf8(store).c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              0, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  OVERLAPPED at{};
  at.Offset = 0x40000001;
  ASSERT_TRUE(LockFileEx(writer, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at));
  EXPECT_FALSE(left_a_journal(store));
  UnlockFileEx(writer, 0, 1, 0, &at);
  CloseHandle(writer);
  // and the check gave the byte back.
  EXPECT_TRUE(left_a_journal(store));
  EXPECT_TRUE(left_a_journal(store));
  DeleteFileW(wide_from_utf8(journal).c_str());
}

// A folder named for a process that is gone is taken away with its copy;
// one named for a live process stays.
TEST(DryRunFiles, OnlyCopiesOfEndedProcessesAreRemoved) {
  Folder scratch;
  auto make_copy = [&](const std::string &pid) {
    std::string folder = path_in_folder(scratch.path(), ("dry." + pid + ".x").c_str());
    CreateDirectoryW(wide_from_utf8(folder).c_str(), nullptr);
    std::string copy = path_in_folder(folder, "records.db");
    CloseHandle(CreateFileW(wide_from_utf8(copy).c_str(), GENERIC_WRITE, 0, nullptr,
                            CREATE_ALWAYS, 0, nullptr));
    return folder;
  };
  std::string live = make_copy(process_id_text());
  // Process ids are multiples of four, so 4294967291 names none.
  std::string gone = make_copy("4294967291");
  remove_abandoned_copies(scratch.path(), "dry.");
  EXPECT_TRUE(exists(live));
  EXPECT_FALSE(exists(gone));
  remove_file(path_in_folder(live, "records.db"));
  remove_folder(live);
}

}  // namespace
