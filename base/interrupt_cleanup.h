// Files that must not outlive an interrupted program: the temporaries that
// stand in for a target until it is complete.
#pragma once

#include <string>

namespace kelvo {

// While an object lives, its file is removed when the program is ended by
// SIGINT, SIGTERM or SIGHUP (POSIX), before the program dies of the signal
// as it would have; on Windows by Ctrl+C, Ctrl+Break or the closing of its
// console, after which it exits with STATUS_CONTROL_C_EXIT. The file must be
// opened with File::CreateNew, which lets it be deleted while other threads
// hold it. A temporary left by a killed writer is taken back by the next run
// (RemoveIfAbandoned).
class RemovedOnInterrupt {
 public:
  explicit RemovedOnInterrupt(const std::string& path);
  ~RemovedOnInterrupt();
  RemovedOnInterrupt(const RemovedOnInterrupt&) = delete;
  RemovedOnInterrupt& operator=(const RemovedOnInterrupt&) = delete;

 private:
  int slot_ = -1;  // -1 when the file could not be registered
};

}  // namespace kelvo
