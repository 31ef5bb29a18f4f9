// What must not outlive an interrupted program: the temporaries that stand
// in for a target until it is complete, and a line drawn on the terminal.
#pragma once

#include <cstddef>
#include <functional>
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

// A line that a program rewrites in place on its terminal (stderr), such as
// a progress line: while an object lives, the interruptions above erase it
// ("\r", spaces over the width drawn, "\r") before the temporaries go, so
// the shell's prompt starts on a clean line. One at a time.
class LineErasedOnInterrupt {
 public:
  LineErasedOnInterrupt();
  ~LineErasedOnInterrupt();
  LineErasedOnInterrupt(const LineErasedOnInterrupt&) = delete;
  LineErasedOnInterrupt& operator=(const LineErasedOnInterrupt&) = delete;

  // Runs `write`, which writes the line (or its erasure) to stderr; then
  // `width` columns of the line are on screen (0: none). An interruption
  // meanwhile waits for it to end, so the line it erases is the last one
  // drawn; after an interruption nothing more is drawn.
  void Draw(size_t width, const std::function<void()>& write);
};

}  // namespace kelvo
