// System DLLs come from System32, by the search flag or, where Windows
// lacks it, by their full path there.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "base/system_library-win32.h"

namespace kelvo {
namespace {

std::wstring ModulePath(HMODULE module) {
  wchar_t path[MAX_PATH] = {};
  DWORD length = ::GetModuleFileNameW(module, path, MAX_PATH);
  return std::wstring(path, length);
}

std::wstring SystemFolderFile(const wchar_t* name) {
  wchar_t folder[MAX_PATH] = {};
  UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
  return std::wstring(folder, length) + L"\\" + name;
}

bool SamePath(const std::wstring& a, const std::wstring& b) {
  return ::CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

TEST(SystemLibraryTest, BothWaysLoadTheFileInSystem32) {
  for (const wchar_t* name : {L"oleacc.dll", L"comctl32.dll", L"ole32.dll"}) {
    HMODULE by_flag = LoadSystemLibrary(name);
    HMODULE by_path = LoadLibraryFromSystemFolder(name);
    ASSERT_NE(by_flag, nullptr) << name;
    EXPECT_EQ(by_path, by_flag) << name;
    EXPECT_TRUE(SamePath(ModulePath(by_path), SystemFolderFile(name))) << ModulePath(by_path);
  }
}

TEST(SystemLibraryTest, NamesOutsideSystem32OrTooLongLoadNothing) {
  EXPECT_EQ(LoadLibraryFromSystemFolder(L"kelvo-no-such-library.dll"), nullptr);
  std::wstring long_name(MAX_PATH, L'a');
  EXPECT_EQ(LoadLibraryFromSystemFolder(long_name.c_str()), nullptr);
}

}  // namespace
}  // namespace kelvo
