// The tool's progress line: one line on stderr, rewritten in place, with the
// entry's name, percent done, speed and time left. Shown only when stderr is
// a terminal, so scripts and logs see nothing of it; erased when the entry
// is done, so what the command prints stays as it is, and when the tool is
// interrupted (SIGINT, Ctrl+C, ...), so the shell's prompt finds a clean
// line.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "base/interrupt_cleanup.h"
#include "payload/container.h"
#include "payload/container_writer.h"

namespace kelvo {

// "NAME  42%  85.3 MiB/s  0:12 left" for `done` of `size` bytes after
// `seconds`.
std::string ProgressLine(const std::string& name, int64_t done, int64_t size, double seconds);

class TerminalProgress : public UnpackProgress {
 public:
  // Silent when `quiet` or when stderr is not a terminal.
  explicit TerminalProgress(bool quiet);
  TerminalProgress(const TerminalProgress&) = delete;
  TerminalProgress& operator=(const TerminalProgress&) = delete;
  ~TerminalProgress() override { Erase(); }

  void EntryStarted(const std::string& name, int64_t size) override { Start(name, size); }
  void EntryBytesDone(int64_t count) override { Advance(count); }

 private:
  using Clock = std::chrono::steady_clock;

  void Start(const std::string& name, int64_t size);
  void Advance(int64_t count);
  void Draw(Clock::time_point now);
  void Erase();

  bool enabled_;
  std::optional<LineErasedOnInterrupt> line_;  // while enabled_
  std::string name_;
  int64_t size_ = 0, done_ = 0;
  Clock::time_point started_, drawn_;
  int drawn_percent_ = -1;
  size_t drawn_width_ = 0;  // of the line on screen, 0 when none is
};

}  // namespace kelvo
