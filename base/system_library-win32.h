// Functions of Windows' own DLLs looked up at run time: those that older
// systems lack, and those of DLLs the programs must not import statically.
#pragma once

#include <windows.h>

namespace kelvo {

// A DLL from System32 only, never a copy beside the program; null when it
// cannot be loaded. It stays loaded for the process.
inline HMODULE LoadSystemLibrary(const wchar_t* name) {
  return ::LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
}

// The export `name` of `module` as a `Function` pointer; null when the
// module is null or lacks it.
template <class Function>
Function ExportedFunction(HMODULE module, const char* name) {
  if (!module) return nullptr;
  // Through void*, as FARPROC has no parameters to match.
  return reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

}  // namespace kelvo
