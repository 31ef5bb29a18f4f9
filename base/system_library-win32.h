// Functions of Windows' own DLLs looked up at run time: those that older
// systems lack, and those of DLLs the programs must not import statically.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cwchar>

namespace kelvo {

// A DLL by its full path in System32; null when it cannot be loaded.
inline HMODULE LoadLibraryFromSystemFolder(const wchar_t* name) {
  wchar_t path[MAX_PATH + 1];
  UINT length = ::GetSystemDirectoryW(path, MAX_PATH);
  size_t name_length = std::wcslen(name);
  if (length == 0 || length + 1 + name_length > MAX_PATH) return nullptr;
  path[length] = L'\\';
  std::copy_n(name, name_length + 1, path + length + 1);
  return ::LoadLibraryExW(path, nullptr, 0);
}

// A DLL from System32 only, never a copy beside the program; null when it
// cannot be loaded. It stays loaded for the process. A Windows 7 without
// the update that brought LOAD_LIBRARY_SEARCH_SYSTEM32 refuses the flag as
// an invalid parameter: the full path finds the same file there.
inline HMODULE LoadSystemLibrary(const wchar_t* name) {
  HMODULE module = ::LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!module && ::GetLastError() == ERROR_INVALID_PARAMETER)
    module = LoadLibraryFromSystemFolder(name);
  return module;
}

// The export `name` of `module` as a `Function` pointer; null when the
// module is null or lacks it.
template <class Function>
Function ExportedFunction(HMODULE module, const char* name) {
  if (!module) return nullptr;
  // Through void*, as FARPROC has no parameters to match.
  return reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

// Programs like these run from download folders, where anyone may have
// left a DLL: later loads, and the loads the system's DLLs make in turn,
// search System32 only. The call is looked up at run time, as systems
// without the update that brings it lack it; there the current directory
// at least leaves the search path. Call it first thing at start.
inline void RestrictDllSearchPath() {
  using SetDirectoriesFunction = BOOL(WINAPI*)(DWORD);
  auto set_directories = ExportedFunction<SetDirectoriesFunction>(
      ::GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories");
  if (set_directories && set_directories(LOAD_LIBRARY_SEARCH_SYSTEM32)) return;
  ::SetDllDirectoryW(L"");
}

}  // namespace kelvo
