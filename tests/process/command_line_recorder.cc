// Writes its raw command line, in UTF-8, into the file named by the environment
// variable KELVO_COMMAND_LINE_FILE, then ends. The variable, not an
// argument, names the file, as some launches pass no arguments at all.
// The file is written aside and renamed, so it never appears half written.
#include <windows.h>

#include <fstream>
#include <string>

#include "base/unicode-win32.h"

int main() {
  char path[MAX_PATH];
  DWORD length = ::GetEnvironmentVariableA("KELVO_COMMAND_LINE_FILE", path, sizeof path);
  if (length == 0 || length >= sizeof path) return 1;
  const std::string target(path, length);
  const std::string part = target + ".part";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out << kelvo::Narrow(::GetCommandLineW());
    if (!out) return 1;
  }
  return ::MoveFileA(part.c_str(), target.c_str()) ? 0 : 1;
}
