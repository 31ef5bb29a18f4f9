// Owners of Win32 kernel handles, built on UniqueHandle.
#pragma once

#include <windows.h>

#include "base/unique_handle.h"

namespace kelvo {

// Process, thread, token, event and mutex handles.
using KernelHandle = UniqueHandle<HANDLE, ::CloseHandle>;
// A file opened with CreateFileW, or a Toolhelp snapshot of the running
// processes: INVALID_HANDLE_VALUE when there is none.
using FileHandle = UniqueHandle<HANDLE, ::CloseHandle, -1>;
using SnapshotHandle = UniqueHandle<HANDLE, ::CloseHandle, -1>;

}  // namespace kelvo
