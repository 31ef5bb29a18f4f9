/*
 * Fetches the process's wide command line, narrows it and picks one argument.
 */
#include <windows.h>

#include "base/unicode-win32.h"
#include "setup/command_line.h"

namespace kelvo {

std::string CommandLineArgument(int index) {
  return ArgumentOf(Narrow(::GetCommandLineW()), index);
}

}  // namespace kelvo
