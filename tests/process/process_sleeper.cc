// Runs until another process ends it. Arguments: the name of an event that
// is set once the program runs, so the test knows it is in the process list
// under its final name; then the id of the test process, whose end also ends
// this one, so that a test that dies leaves nothing running behind.
#include <windows.h>

#include <cstdlib>

#include "base/handle-win32.h"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const DWORD test_process_id = std::strtoul(argv[2], nullptr, 10);
  kelvo::KernelHandle test_process(::OpenProcess(SYNCHRONIZE, FALSE, test_process_id));
  kelvo::KernelHandle ready(::OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[1]));
  if (!test_process || !ready) return 2;
  ::SetEvent(ready.Get());
  ::WaitForSingleObject(test_process.Get(), INFINITE);
  return 3;
}
