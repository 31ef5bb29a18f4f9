#include "base/system_library-win32.h"
#include "base/unicode-win32.h"
#include "tools/pack/console.h"

// wmain (linked with -municode): the arguments in UTF-16 as the system
// holds them, not through the ANSI code page, which has no Ω or 日本.
int wmain(int argc, wchar_t** argv) {
  kelvo::RestrictDllSearchPath();
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(kelvo::Narrow(argv[i]));
  return kelvo::RunTool(arguments);
}
