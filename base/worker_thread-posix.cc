/*
 * Runs the task on a std::thread and turns a failure to start into the program's own Exception.
 */
#include <system_error>
#include <thread>

#include "base/exception.h"
#include "base/messages.h"
#include "base/worker_thread.h"

namespace kelvo {

struct WorkerThread::Handle {
  std::thread thread;
};

WorkerThread::WorkerThread(std::function<void()> task) : task_(std::move(task)) {
  try {
    // Started in the body, when all members are initialised, as Run may use task_ and failure_ at
    // once.
    handle_ = std::make_unique<Handle>(Handle{std::thread([this] { Run(); })});
  } catch (const std::system_error& error) {
    throw Exception(FormatText(kCannotStartThread, {TrimmedSystemText(error.code().value())}));
  }
}

void WorkerThread::WaitForEnd() {
  if (handle_->thread.joinable()) handle_->thread.join();
}

WorkerThread::~WorkerThread() {
  if (!joined_) WaitForEnd();
}

}  // namespace kelvo
