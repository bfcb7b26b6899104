// Where update_plugin.dll finds record_store.dll: beside itself, by full
// path, and nowhere else; and a store that lacks an ordinal is never called.
// Each test lays out folders of its own with copies of the plug-in and of a
// counting store, the way a host's installation would hold them.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "record_store.h"
#include "update_plugin.h"

namespace fs = std::filesystem;

namespace {

// The folder of this test program, which the build fills with the DLLs.
fs::path program_folder() {
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (n == 0 || n == MAX_PATH) throw std::runtime_error("test program path");
  return fs::path(std::wstring(path, n)).parent_path();
}

bool is_loaded(const fs::path &dll) { return GetModuleHandleW(dll.c_str()) != nullptr; }

class StoreLocation : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto *test = ::testing::UnitTest::GetInstance()->current_test_info();
    root_ = fs::current_path() / "store_location" / test->name();
    std::error_code ignored;
    fs::remove_all(root_, ignored);
    fs::create_directories(root_);
    wchar_t folder[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, folder);
    saved_folder_ = folder;
    DWORD n = GetEnvironmentVariableW(L"PATH", nullptr, 0);
    saved_path_.resize(n);
    GetEnvironmentVariableW(L"PATH", saved_path_.data(), n);
  }
  void TearDown() override {
    if (plugin_ != nullptr) FreeLibrary(plugin_);
    SetCurrentDirectoryW(saved_folder_.c_str());
    SetEnvironmentVariableW(L"PATH", saved_path_.c_str());
  }

  // A new folder under this test's root.
  fs::path folder(const char *name) {
    fs::path made = root_ / name;
    fs::create_directories(made);
    return made;
  }

  // Copies the build's store_dll into folder as record_store.dll.
  static fs::path place_store(const char *store_dll, const fs::path &folder) {
    fs::path placed = folder / "record_store.dll";
    fs::copy_file(program_folder() / store_dll, placed);
    return placed;
  }

  // Copies the plug-in into folder and loads it; returns update_open's result.
  int32_t open_plugin_in(const fs::path &folder) {
    fs::path placed = folder / "update_plugin.dll";
    fs::copy_file(program_folder() / "update_plugin.dll", placed);
    plugin_ = LoadLibraryW(placed.c_str());
    if (plugin_ == nullptr) throw std::runtime_error("the plug-in did not load");
    auto *open = reinterpret_cast<update_open_fn *>(
        reinterpret_cast<void *>(GetProcAddress(plugin_, "update_open")));
    return open(0);
  }

  // How many operations the store DLL at this path has had called.
  static int32_t calls_of(const fs::path &store) {
    HMODULE module = GetModuleHandleW(store.c_str());
    if (module == nullptr) throw std::runtime_error("the store is not loaded");
    auto *count = reinterpret_cast<int32_t (*)()>(
        reinterpret_cast<void *>(GetProcAddress(module, "counting_store_calls")));
    return count();
  }

  fs::path root_;
  HMODULE plugin_ = nullptr;
  std::wstring saved_folder_;
  std::wstring saved_path_;
};

TEST_F(StoreLocation, StoreBesideThePluginIsOpened) {
  fs::path installed = folder("installed");
  fs::path store = place_store("counting_store.dll", installed);
  EXPECT_EQ(open_plugin_in(installed), 1);
  EXPECT_EQ(calls_of(store), 1);  // store_open
}

TEST_F(StoreLocation, StoreInTheCurrentFolderOrOnPathIsNotLoaded) {
  fs::path current = folder("current");
  fs::path on_path = folder("on_path");
  fs::path in_current = place_store("counting_store.dll", current);
  fs::path in_path = place_store("counting_store.dll", on_path);
  ASSERT_TRUE(SetCurrentDirectoryW(current.c_str()));
  std::wstring path = on_path.wstring() + L";" + saved_path_;
  ASSERT_TRUE(SetEnvironmentVariableW(L"PATH", path.c_str()));

  EXPECT_EQ(open_plugin_in(folder("plugin_alone")), 0);
  EXPECT_FALSE(is_loaded(in_current));
  EXPECT_FALSE(is_loaded(in_path));
  // The program's own folder, first in the usual search order, holds the
  // recording store as record_store.dll.
  EXPECT_FALSE(is_loaded(program_folder() / "record_store.dll"));
}

TEST_F(StoreLocation, StoreLackingAnOrdinalIsNotOpenedAndNeverCalled) {
  fs::path installed = folder("installed");
  fs::path store = place_store("lacking_store.dll", installed);
  EXPECT_EQ(open_plugin_in(installed), 0);
  HMODULE module = GetModuleHandleW(store.c_str());
  ASSERT_NE(module, nullptr);
  for (int i = 0; i < RECORD_STORE_OPERATION_COUNT; i++) {
    uint32_t ordinal = record_store_ordinal_at(i);
    bool exported = GetProcAddress(module, MAKEINTRESOURCEA(ordinal)) != nullptr;
    EXPECT_EQ(exported, ordinal != LACKING_ORDINAL) << ordinal;
  }
  EXPECT_EQ(calls_of(store), 0);
}

}  // namespace
