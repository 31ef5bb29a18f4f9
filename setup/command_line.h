// The program's command-line arguments.
#pragma once

#include <string>

namespace kelvo {

// Argument `index` of `command_line`, where 0 is the program name. Outside
// double quotes an argument ends at any character with a code of 32 or
// below; double quotes group characters and are removed. Empty when there
// is no such argument.
std::string ArgumentOf(const std::string& command_line, int index);

// ParamStr(0) is the executable's full path; ParamStr(n) the n-th argument
// of the process's command line (empty when there is none).
std::string ParamStr(int index);

}  // namespace kelvo
