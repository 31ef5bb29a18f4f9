// What the compressor needs besides its threads: slots for them, and how
// many the machine runs at once. Apart from worker_thread.h, so that the
// setup program, which runs threads but counts no processors, links none
// of it (GetActiveProcessorCount is newer than the systems it runs on).
// One implementation per platform: semaphore-win32.cc, semaphore-posix.cc.
#pragma once

#include <memory>

namespace kelvo {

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
