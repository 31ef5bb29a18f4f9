// Work that runs on a thread of its own while the window stays responsive.
// When the work has returned, the thread posts a message to the window; the
// window then takes the result (or the work's exception) on its own thread.
// The result is handed over only after the thread has ended, so the two
// threads never touch it at the same time.
#pragma once

#include <windows.h>

#include <exception>
#include <functional>
#include <utility>

#include "base/handle-win32.h"

namespace kelvo {

// One thread that runs `work` and then posts `done_message` to `notify`.
// The destructor waits for the thread.
class WorkerThread {
 public:
  // Raises EOSError when no thread can be started.
  WorkerThread(std::function<void()> work, HWND notify, UINT done_message);
  ~WorkerThread() { Wait(); }
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  void Wait();

 private:
  static DWORD WINAPI Main(void* self);

  std::function<void()> work_;
  HWND notify_;
  UINT done_message_;
  KernelHandle thread_;
};

template <class Result>
class BackgroundJob {
 public:
  BackgroundJob(std::function<Result()> work, HWND notify, UINT done_message)
      : work_(std::move(work)), thread_([this] { Run(); }, notify, done_message) {}

  // Waits for the work to end; its result, or its exception raised here.
  Result Take() {
    thread_.Wait();
    if (error_) std::rethrow_exception(error_);
    return std::move(result_);
  }

 private:
  void Run() {
    try {
      result_ = work_();
    } catch (...) {
      error_ = std::current_exception();
    }
  }

  std::function<Result()> work_;
  Result result_{};
  std::exception_ptr error_;
  WorkerThread thread_;  // last: started after the fields, joined before they go
};

}  // namespace kelvo
