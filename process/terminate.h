// Ending running processes by the file name of their executable.
#pragma once

#include <string>

namespace kelvo {

// Terminates, with exit code 0, every running process (other than the
// calling one) whose executable file name equals `image_name`, ASCII letter
// case ignored. Returns the value of the last termination attempt (nonzero
// for success), or 0 when nothing matched. Never raises. Windows only.
int TerminateProcessesByName(const std::string& image_name);

}  // namespace kelvo
