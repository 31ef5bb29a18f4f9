/*
 * Runs a function on its own thread, then posts a message to a window; Wait blocks until that
 * thread ends.
 */
#include "ui/background_job.h"

#include "base/messages.h"

namespace kelvo {

WorkerThread::WorkerThread(std::function<void()> work, HWND notify, UINT done_message)
    : work_(std::move(work)), notify_(notify), done_message_(done_message) {
  // Comes after the initialisers because Main may read these fields at once.
  thread_.Reset(::CreateThread(nullptr, 0, Main, this, 0, nullptr));
  if (!thread_) RaiseLastOSError();
}

DWORD WINAPI WorkerThread::Main(void* self) {
  auto* worker = static_cast<WorkerThread*>(self);
  worker->work_();
  ::PostMessageW(worker->notify_, worker->done_message_, 0, 0);
  return 0;
}

void WorkerThread::Wait() {
  if (thread_) ::WaitForSingleObject(thread_.Get(), INFINITE);
}

}  // namespace kelvo
