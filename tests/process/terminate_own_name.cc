// Calls TerminateProcessesByName with its own file name. Reaching the end
// at all shows that the caller was spared (ending itself would give exit
// code 0); the code then tells whether a namesake was ended.
#include "base/system.h"
#include "base/path.h"
#include "process/image_name.h"
#include "process/terminate.h"

int main() {
  int result = kelvo::TerminateProcessesByName(kelvo::ExtractFileName(kelvo::ExecutablePath()));
  return result != 0 ? 41 : 40;
}
