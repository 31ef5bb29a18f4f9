#include "base/interrupt_cleanup.h"
#include "base/interrupt_cleanup-win32.h"

#include <windows.h>

#include <cstdlib>
#include <cwchar>
#include <string>

#include "base/unicode-win32.h"

namespace kelvo {
namespace {

// The console runs the handler on a thread of its own while the workers go
// on, so the registered names live in one process-wide table under a lock:
// the handler holds it until the process is gone, and a name is freed only
// under it.
constexpr int kSlots = 64;
wchar_t* registered[kSlots];
SRWLOCK registered_lock = SRWLOCK_INIT;
INIT_ONCE handler_installed = INIT_ONCE_STATIC_INIT;

// The width of the terminal line on screen (0: none), under the lock: a
// line is drawn holding it, so the handler erases the last one drawn and
// no line follows.
size_t line_width = 0;

// "\r", spaces over the line and "\r" on the console (or whatever stderr
// is). The console runs the handler on a thread, not in a signal: it may
// allocate.
void EraseLine() {
  if (line_width == 0) return;
  std::wstring erasure = L"\r" + std::wstring(line_width, L' ') + L"\r";
  HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0, written = 0;
  if (::GetConsoleMode(error, &mode)) {
    ::WriteConsoleW(error, erasure.data(), static_cast<DWORD>(erasure.size()), &written, nullptr);
  } else {
    std::string narrow(erasure.begin(), erasure.end());
    ::WriteFile(error, narrow.data(), static_cast<DWORD>(narrow.size()), &written, nullptr);
  }
}

BOOL CALLBACK InstallHandler(INIT_ONCE*, void*, void**) {
  ::SetConsoleCtrlHandler(RemoveRegisteredAndExit, TRUE);
  return TRUE;
}

// The lock for the lifetime of a scope.
class RegisteredLocked {
 public:
  RegisteredLocked() { ::AcquireSRWLockExclusive(&registered_lock); }
  ~RegisteredLocked() { ::ReleaseSRWLockExclusive(&registered_lock); }
  RegisteredLocked(const RegisteredLocked&) = delete;
  RegisteredLocked& operator=(const RegisteredLocked&) = delete;
};

}  // namespace

// Ctrl+C, Ctrl+Break and closing the console: the line is erased, the
// temporaries are marked for deletion (they are opened to allow it, so the
// workers' handles do not stand in the way) and the process ends with the
// status Windows' own handler gives, the workers with it; the system
// deletes each file as the handles close.
BOOL WINAPI RemoveRegisteredAndExit(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  ::AcquireSRWLockExclusive(&registered_lock);
  EraseLine();
  for (wchar_t* path : registered)
    if (path) ::DeleteFileW(path);
  ::TerminateProcess(::GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  return TRUE;
}

RemovedOnInterrupt::RemovedOnInterrupt(const std::string& path) {
  ::InitOnceExecuteOnce(&handler_installed, InstallHandler, nullptr, nullptr);
  wchar_t* copy = ::_wcsdup(Widen(path).c_str());
  RegisteredLocked locked;
  for (int i = 0; copy && i < kSlots; ++i) {
    if (!registered[i]) {
      registered[i] = copy;
      slot_ = i;
      return;
    }
  }
  std::free(copy);  // table full: this file is left for the next run to take back
}

RemovedOnInterrupt::~RemovedOnInterrupt() {
  if (slot_ < 0) return;
  RegisteredLocked locked;
  std::free(registered[slot_]);
  registered[slot_] = nullptr;
}

LineErasedOnInterrupt::LineErasedOnInterrupt() {
  ::InitOnceExecuteOnce(&handler_installed, InstallHandler, nullptr, nullptr);
}

LineErasedOnInterrupt::~LineErasedOnInterrupt() {
  RegisteredLocked locked;
  line_width = 0;
}

void LineErasedOnInterrupt::Draw(size_t width, const std::function<void()>& write) {
  RegisteredLocked locked;
  write();
  line_width = width;
}

}  // namespace kelvo
