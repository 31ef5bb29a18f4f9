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
// given, to be awaited with AwaitExit; each that could not be ended (an
// elevated one, when we are not) to `unended`, as a handle that can wait
// for it and ask for its file.
int TerminateProcessesByName(const std::string& image_name,
                             std::vector<KernelHandle>* ending = nullptr,
                             std::vector<KernelHandle>* unended = nullptr);

// The running copies that were asked to end, and those that could not be.
struct RunningCopies {
  std::vector<KernelHandle> ending;
  std::vector<KernelHandle> unended;
};

// The processes of `processes` that still run from the file `path`, as a
// list of the file's holders ("NAME (ID), ..."); empty when none does.
std::string HoldersRunningFrom(const std::vector<KernelHandle>& processes, const std::string& path);

// Waits until every process of `processes` has exited, for at most
// `timeout_ms` in all, and less when `stop` asks to end the wait. True when
// all of them are gone.
bool AwaitExit(const std::vector<KernelHandle>& processes, unsigned long timeout_ms,
               const StopCheck& stop = {});

}  // namespace kelvo
