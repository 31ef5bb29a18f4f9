// A thread that runs one task, and a semaphore, for the compressor's
// blocks. One implementation per platform: worker_thread-posix.cc
// (std::thread) and worker_thread-win32.cc (Windows threads; the 32-bit
// build's compiler has no std::thread).
#pragma once

#include <exception>
#include <functional>
#include <memory>

namespace kelvo {

class WorkerThread {
 public:
  // Starts `task` on a new thread. Raises Exception when none can start.
  explicit WorkerThread(std::function<void()> task);
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;
  // Waits for the task: a thread is never left running.
  ~WorkerThread();

  // Waits for the task to end, then raises what it raised, if anything.
  void Join();

 private:
  struct Handle;
  void WaitForEnd();

  std::function<void()> task_;
  std::exception_ptr failure_;
  std::unique_ptr<Handle> handle_;
  bool joined_ = false;
};

// `count` slots: Acquire waits for a free one and takes it, Release gives
// one back (from any thread).
class Semaphore {
 public:
  explicit Semaphore(int count);
  Semaphore(const Semaphore&) = delete;
  Semaphore& operator=(const Semaphore&) = delete;
  ~Semaphore();

  void Acquire();
  void Release();

 private:
  struct Handle;
  std::unique_ptr<Handle> handle_;
};

// How many threads the machine runs at once (at least 1).
int ProcessorCount();

}  // namespace kelvo
