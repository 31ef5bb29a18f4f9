// The console control handler that RemovedOnInterrupt and
// LineErasedOnInterrupt install (interrupt_cleanup.h).
#pragma once

#include <windows.h>

namespace kelvo {

// What the console runs on Ctrl+C, Ctrl+Break and its closing: the line is
// erased, the registered temporaries are deleted and the process ends with
// STATUS_CONTROL_C_EXIT. FALSE, for the next handler, for other events.
// Declared for the tests, which hand it the events Wine's console never
// sends (Ctrl+Break, the console closed).
BOOL WINAPI RemoveRegisteredAndExit(DWORD event);

}  // namespace kelvo
