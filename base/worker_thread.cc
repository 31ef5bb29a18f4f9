#include "base/worker_thread.h"

namespace kelvo {

// The starting, the waiting and the handle's end are the platform's
// (worker_thread-*.cc); what runs around them is not.
void WorkerThread::Run() {
  try {
    task_();
  } catch (...) {
    failure_ = std::current_exception();
  }
}

void WorkerThread::Join() {
  WaitForEnd();
  joined_ = true;
  if (failure_) std::rethrow_exception(failure_);
}

}  // namespace kelvo
