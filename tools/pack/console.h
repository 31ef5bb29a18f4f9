// Where the tool meets the system's console: its arguments, however the
// system hands them over, reach it as UTF-8, and what it writes shows every
// name it holds.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace kelvo {

// The tool, given its arguments in UTF-8 (without the program's name);
// returns the exit status.
int RunTool(const std::vector<std::string>& arguments);

// Writes the UTF-8 `text` to `stream` (stdout or stderr). A Windows console
// is given UTF-16 (WriteConsoleW), so that any name shows whatever its code
// page; anywhere else the UTF-8 bytes go out as they are.
void WriteText(std::FILE* stream, const std::string& text);

}  // namespace kelvo
