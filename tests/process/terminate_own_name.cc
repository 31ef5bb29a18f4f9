// Calls TerminateProcessesByName with its own file name. Reaching the end
// at all shows that the caller was spared (ending itself would give exit
// code 0); the code then tells whether a namesake was ended.
#include <windows.h>

#include <string>

#include "process/image_name.h"
#include "process/terminate.h"

int main() {
  char path[MAX_PATH];
  DWORD length = ::GetModuleFileNameA(nullptr, path, sizeof path);
  int result = kelvo::TerminateProcessesByName(kelvo::FileNamePart(std::string(path, length)));
  return result != 0 ? 41 : 40;
}
