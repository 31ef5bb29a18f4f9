// Owners of Win32 kernel handles, built on UniqueHandle.
#pragma once

#include <windows.h>

#include "base/unique_handle.h"

namespace kelvo {

struct NullHandleTraits {
  using Type = HANDLE;
  static Type Invalid() { return nullptr; }
  static void Close(Type handle) { ::CloseHandle(handle); }
};

struct InvalidValueHandleTraits {
  using Type = HANDLE;
  static Type Invalid() { return INVALID_HANDLE_VALUE; }
  static void Close(Type handle) { ::CloseHandle(handle); }
};

// Process, thread, token and event handles.
using KernelHandle = UniqueHandle<NullHandleTraits>;
// A file opened with CreateFileW.
using FileHandle = UniqueHandle<InvalidValueHandleTraits>;
// A Toolhelp snapshot of the running processes.
using SnapshotHandle = UniqueHandle<InvalidValueHandleTraits>;

}  // namespace kelvo
