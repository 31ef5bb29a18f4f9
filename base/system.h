// The few facts about the running system that every subsystem needs.
// One implementation per platform: system-win32.cc, system-posix.cc.
#pragma once

#include <string>

namespace kelvo {

// The error code of the calling thread's last failed system call.
unsigned long LastErrorCode();

// The system's raw message text for `code` (empty when it has none).
std::string SystemMessageText(unsigned long code);

// The full path of the running program's own executable file.
std::string ExecutablePath();

// `path` made absolute against the current directory.
std::string FullPathName(const std::string& path);

}  // namespace kelvo
