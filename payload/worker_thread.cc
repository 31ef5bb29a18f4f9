#include "payload/worker_thread.h"

namespace kelvo {

// The waiting is the platform's (worker_thread-*.cc); what follows it is not.
void WorkerThread::Join() {
  WaitForEnd();
  joined_ = true;
  if (failure_) std::rethrow_exception(failure_);
}

}  // namespace kelvo
