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

std::wstring ProgramFolderFile(const wchar_t* name) {
  std::wstring program = ModulePath(nullptr);
  return program.substr(0, program.find_last_of(L'\\') + 1) + name;
}

// A download folder may hold a DLL under a system DLL's name: a program
// that loads that name by its System32 path never takes the copy beside
// itself (msimg32.dll, which nothing here loads before).
TEST(SystemLibraryTest, ACopyBesideTheProgramIsNeverTaken) {
  const wchar_t* name = L"msimg32.dll";
  ASSERT_EQ(::GetModuleHandleW(name), nullptr) << "loaded before the test";
  const std::wstring planted = ProgramFolderFile(name);
  ASSERT_TRUE(::CopyFileW(ProgramFolderFile(L"kelvo-planted-dll-base.dll").c_str(), planted.c_str(),
                          FALSE));

  HMODULE module = LoadLibraryFromSystemFolder(name);
  const std::wstring loaded = ModulePath(module);
  if (module && !SamePath(loaded, SystemFolderFile(name))) ::FreeLibrary(module);
  ::DeleteFileW(planted.c_str());
  ::DeleteFileW((planted + L".loaded").c_str());
  ASSERT_NE(module, nullptr);
  EXPECT_TRUE(SamePath(loaded, SystemFolderFile(name))) << "loaded from " << loaded;
}

TEST(SystemLibraryTest, NamesOutsideSystem32OrTooLongLoadNothing) {
  EXPECT_EQ(LoadLibraryFromSystemFolder(L"kelvo-no-such-library.dll"), nullptr);
  std::wstring long_name(MAX_PATH, L'a');
  EXPECT_EQ(LoadLibraryFromSystemFolder(long_name.c_str()), nullptr);
}

}  // namespace
}  // namespace kelvo
