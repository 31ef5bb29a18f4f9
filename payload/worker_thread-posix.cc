/*
 * Runs a task on a std::thread and builds a counting semaphore from a mutex and a condition
 * variable. What the task throws is kept in failure_ until Join has waited for the thread and
 * rethrows it; the destructor waits as well, but drops it.
 */
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/exception.h"
#include "payload/worker_thread.h"

namespace kelvo {

struct WorkerThread::Handle {
  std::thread thread;
};

WorkerThread::WorkerThread(std::function<void()> task) : task_(std::move(task)) {
  try {
    handle_ = std::make_unique<Handle>(Handle{std::thread([this] {
      try {
        task_();
      } catch (...) {
        // An exception that left the thread's function would end the whole program through
        // std::terminate.
        failure_ = std::current_exception();
      }
    })});
  } catch (const std::system_error& error) {
    throw Exception(std::string("Cannot start a thread: ") + error.what());
  }
}

WorkerThread::~WorkerThread() {
  if (!joined_) WaitForEnd();
}

void WorkerThread::WaitForEnd() {
  if (handle_->thread.joinable()) handle_->thread.join();
}

struct Semaphore::Handle {
  std::mutex mutex;
  std::condition_variable freed;
  int count;
};

Semaphore::Semaphore(int count) : handle_(new Handle{{}, {}, count}) {}

Semaphore::~Semaphore() = default;

void Semaphore::Acquire() {
  std::unique_lock<std::mutex> lock(handle_->mutex);
  // The condition is checked again after each wake-up, as wake-ups can be spurious or another
  // thread may have taken the slot.
  handle_->freed.wait(lock, [this] { return handle_->count > 0; });
  --handle_->count;
}

void Semaphore::Release() {
  {
    std::lock_guard<std::mutex> lock(handle_->mutex);
    ++handle_->count;
  }
  handle_->freed.notify_one();
}

int ProcessorCount() {
  // The standard lets this be 0 when the number is not known.
  unsigned count = std::thread::hardware_concurrency();
  return count == 0 ? 1 : static_cast<int>(count);
}

}  // namespace kelvo
