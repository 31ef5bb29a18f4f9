/*
 * Runs the task on a Windows thread, with the WorkerThread itself as the thread's argument; the
 * object must therefore stay in place until the wait is over.
 */
#include <windows.h>

#include "base/exception.h"
#include "base/handle-win32.h"
#include "base/messages.h"
#include "base/worker_thread.h"

namespace kelvo {

struct WorkerThread::Handle {
  static DWORD WINAPI Main(void* owner) {
    // Run catches what the task throws, so no exception leaves the thread procedure.
    static_cast<WorkerThread*>(owner)->Run();
    return 0;
  }
  KernelHandle thread;
};

WorkerThread::WorkerThread(std::function<void()> task)
    : task_(std::move(task)), handle_(std::make_unique<Handle>()) {
  handle_->thread.Reset(::CreateThread(nullptr, 0, Handle::Main, this, 0, nullptr));
  if (!handle_->thread)
    throw Exception(FormatText(kCannotStartThread, {TrimmedSystemText(::GetLastError())}));
}

void WorkerThread::WaitForEnd() { ::WaitForSingleObject(handle_->thread.Get(), INFINITE); }

WorkerThread::~WorkerThread() {
  if (!joined_) WaitForEnd();
}

}  // namespace kelvo
