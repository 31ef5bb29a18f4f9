// The program's command-line arguments.
#pragma once

#include <string>

namespace kelvo {

// Argument `index` of `command_line`, where 0 is the program name. Outside
// double quotes an argument ends at any character with a code of 32 or
// below; double quotes group characters and are removed. Empty when there
// is no such argument.
std::string ArgumentOf(const std::string& command_line, int index);

// Argument `index` (1 and up) of this process's command line, in UTF-8.
// Windows only.
std::string CommandLineArgument(int index);

}  // namespace kelvo
