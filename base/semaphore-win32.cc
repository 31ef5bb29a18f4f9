/*
 * Leaves the slots to a kernel semaphore, which keeps the count and the waiting threads itself.
 */
#include <windows.h>

#include "base/handle-win32.h"
#include "base/messages.h"
#include "base/semaphore.h"

namespace kelvo {

struct Semaphore::Handle {
  KernelHandle semaphore;
};

Semaphore::Semaphore(int count) : handle_(std::make_unique<Handle>()) {
  // The initial count is also the maximum, so all slots start free. Windows refuses a maximum
  // below 1, so such a count fails here.
  handle_->semaphore.Reset(::CreateSemaphoreW(nullptr, count, count, nullptr));
  if (!handle_->semaphore) RaiseLastOSError();
}

Semaphore::~Semaphore() = default;

void Semaphore::Acquire() { ::WaitForSingleObject(handle_->semaphore.Get(), INFINITE); }

void Semaphore::Release() { ::ReleaseSemaphore(handle_->semaphore.Get(), 1, nullptr); }

int ProcessorCount() {
  DWORD count = ::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  return count == 0 ? 1 : static_cast<int>(count);
}

}  // namespace kelvo
