/*
 * Counts free slots under a mutex: a taker sleeps until the count is above zero, and a giver
 * raises it and wakes one sleeper.
 */
#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/semaphore.h"

namespace kelvo {

struct Semaphore::Handle {
  std::mutex mutex;
  std::condition_variable freed;
  int count;
};

Semaphore::Semaphore(int count) : handle_(new Handle{{}, {}, count}) {}

Semaphore::~Semaphore() = default;

void Semaphore::Acquire() {
  std::unique_lock<std::mutex> lock(handle_->mutex);
  handle_->freed.wait(lock, [this] { return handle_->count > 0; });
  --handle_->count;
}

void Semaphore::Release() {
  {
    std::lock_guard<std::mutex> lock(handle_->mutex);
    ++handle_->count;
  }
  // Notified with the mutex already free, so the woken thread can take it at once.
  handle_->freed.notify_one();
}

int ProcessorCount() {
  unsigned count = std::thread::hardware_concurrency();
  // The library returns 0 when it cannot tell.
  return count == 0 ? 1 : static_cast<int>(count);
}

}  // namespace kelvo
