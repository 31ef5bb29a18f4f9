// One process's end, apart from the walk over the running processes, so
// that the tests can put at TerminateProcess the refusal an elevated copy
// gives, which Wine never does.
#pragma once

#include <windows.h>

#include <vector>

#include "base/handle-win32.h"

namespace kelvo {

using TerminateFunction = BOOL(WINAPI*)(HANDLE process, UINT exit_code);

// Asks the process `process_id` to end through `terminate` (the system's
// TerminateProcess), with exit code 0. Returns its answer, or 0 when the
// process cannot be opened. The handle of a process whose end was accepted
// goes to `ending`, when it may be waited on; a process that could not be
// ended goes to `unended`, as a handle that can wait for it and ask for its
// file.
int TerminateById(DWORD process_id, std::vector<KernelHandle>* ending,
                  std::vector<KernelHandle>* unended, TerminateFunction terminate);

}  // namespace kelvo
