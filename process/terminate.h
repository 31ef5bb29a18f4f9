// Ending running processes by the file name of their executable.
#pragma once

#include <string>
#include <vector>

#include "base/file.h"
#include "base/handle-win32.h"

namespace kelvo {

// Terminates, with exit code 0, every running process (other than the
// calling one) whose executable file name equals `image_name`, ASCII letter
// case ignored. Returns the value of the last termination attempt (nonzero
// for success), or 0 when nothing matched. Never raises. Windows only.
//
// The termination is only requested: Windows ends a process asynchronously
// and keeps its executable mapped, so its file cannot be replaced, until it
// is gone. Each process whose end was accepted is added to `ending`, when
// given, to be awaited with AwaitExit.
int TerminateProcessesByName(const std::string& image_name,
                             std::vector<KernelHandle>* ending = nullptr);

// Waits until every process of `processes` has exited, for at most
// `timeout_ms` in all, and less when `stop` asks to end the wait. True when
// all of them are gone.
bool AwaitExit(const std::vector<KernelHandle>& processes, unsigned long timeout_ms,
               const StopCheck& stop = {});

}  // namespace kelvo
