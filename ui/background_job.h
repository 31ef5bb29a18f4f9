// Work that runs on a thread of its own while the window stays responsive.
// When the work has returned, the thread posts a message to the window; the
// window then takes the result (or the work's exception) on its own thread.
// The result is handed over only after the thread has ended, so the two
// threads never touch it at the same time.
#pragma once

#include <windows.h>

#include <functional>
#include <utility>

#include "base/worker_thread.h"

namespace kelvo {

template <class Result>
class BackgroundJob {
 public:
  // Raises Exception when no thread can be started.
  BackgroundJob(std::function<Result()> work, HWND notify, UINT done_message)
      : work_(std::move(work)), thread_([this, notify, done_message] {
          DoneNotice notice{notify, done_message};
          result_ = work_();
        }) {}

  // Waits for the work to end; its result, or its exception raised here.
  Result Take() {
    thread_.Join();
    return std::move(result_);
  }

 private:
  // Posted as the work ends, also when it raises.
  struct DoneNotice {
    HWND notify;
    UINT message;
    ~DoneNotice() { ::PostMessageW(notify, message, 0, 0); }
  };

  std::function<Result()> work_;
  Result result_{};
  WorkerThread thread_;  // last: started after the fields, joined before they go
};

}  // namespace kelvo
