/*
 * Runs a task on a Windows thread and keeps a Windows semaphore, each handle closed by its Handle
 * struct. The constructor wraps the task so that an exception ends up in failure_, and RunTask
 * calls that wrapper on the new thread. Join rethrows the failure after the wait, while the
 * destructor only waits.
 */
#include <windows.h>

#include "base/exception.h"
#include "base/system.h"
#include "payload/worker_thread.h"

namespace kelvo {

struct WorkerThread::Handle {
  HANDLE thread = nullptr;
  ~Handle() {
    if (thread) CloseHandle(thread);
  }
};

namespace {

DWORD WINAPI RunTask(void* argument) {
  (*static_cast<std::function<void()>*>(argument))();
  return 0;
}

}  // namespace

WorkerThread::WorkerThread(std::function<void()> task) : handle_(std::make_unique<Handle>()) {
  task_ = [this, task = std::move(task)] {
    try {
      task();
    } catch (...) {
      failure_ = std::current_exception();
    }
  };
  // The thread gets the address of the member task_, which must outlive it; the destructor's wait
  // sees to that. The parameter `task` would be gone once the constructor returns.
  handle_->thread = CreateThread(nullptr, 0, RunTask, &task_, 0, nullptr);
  if (!handle_->thread)
    throw Exception("Cannot start a thread: " + SystemMessageText(LastErrorCode()));
}

WorkerThread::~WorkerThread() {
  if (!joined_) WaitForEnd();
}

void WorkerThread::WaitForEnd() { WaitForSingleObject(handle_->thread, INFINITE); }

struct Semaphore::Handle {
  HANDLE semaphore = nullptr;
  ~Handle() {
    if (semaphore) CloseHandle(semaphore);
  }
};

Semaphore::Semaphore(int count) : handle_(std::make_unique<Handle>()) {
  // All slots start free, and `count` is also the maximum, so Windows refuses a release beyond it.
  handle_->semaphore = CreateSemaphoreW(nullptr, count, count, nullptr);
  if (!handle_->semaphore)
    throw Exception("Cannot create a semaphore: " + SystemMessageText(LastErrorCode()));
}

Semaphore::~Semaphore() = default;

void Semaphore::Acquire() { WaitForSingleObject(handle_->semaphore, INFINITE); }

void Semaphore::Release() { ReleaseSemaphore(handle_->semaphore, 1, nullptr); }

int ProcessorCount() {
  DWORD count = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  return count == 0 ? 1 : static_cast<int>(count);
}

}  // namespace kelvo
