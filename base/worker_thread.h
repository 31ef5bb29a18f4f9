// A thread that runs one task: the compressor's blocks and the setup
// window's background jobs run on them. One implementation per platform:
// worker_thread-win32.cc (Windows threads; the 32-bit build's compiler has
// no std::thread) and worker_thread-posix.cc (std::thread).
#pragma once

#include <exception>
#include <functional>
#include <memory>

namespace kelvo {

class WorkerThread {
 public:
  // Starts `task` on a new thread. Raises Exception (kCannotStartThread)
  // when none can start.
  explicit WorkerThread(std::function<void()> task);
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;
  // Waits for the task: a thread is never left running.
  ~WorkerThread();

  // Waits for the task to end, then raises what it raised, if anything.
  void Join();

 private:
  struct Handle;
  // The thread's body: the task, its exception kept for Join.
  void Run();
  void WaitForEnd();

  std::function<void()> task_;
  std::exception_ptr failure_;
  std::unique_ptr<Handle> handle_;
  bool joined_ = false;
};

}  // namespace kelvo
