/*
 * Keeps one line on stderr up to date while an entry's bytes are counted, and blanks it when the
 * entry is complete. Start resets the counters, Advance adds bytes and decides whether a redraw is
 * due, Draw formats and writes the line, and Erase overwrites it with spaces. They share
 * drawn_width_, the number of columns to cover, which is 0 while nothing is on screen.
 */
#include "tools/pack/terminal_progress.h"

#include <unistd.h>

#include "tools/pack/console.h"

namespace kelvo {
namespace {

constexpr int64_t kProgressThreshold = 16 << 20;  // smaller entries finish at once
constexpr size_t kMaxNameWidth = 40;              // keeps the line on one screen row
constexpr auto kRedrawInterval = std::chrono::milliseconds(250);

std::string Duration(double seconds) {
  long total = static_cast<long>(seconds + 0.5);
  char text[32];
  if (total >= 3600)
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
  else
    std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
  return text;
}

// The first `length` bytes of `name` or fewer, never cutting a UTF-8
// sequence apart (the console would show it as another character).
std::string Shortened(const std::string& name, size_t length) {
  while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) --length;
  return name.substr(0, length);
}

}  // namespace

std::string ProgressLine(const std::string& name, int64_t done, int64_t size, double seconds) {
  std::string shown =
      name.size() <= kMaxNameWidth ? name : Shortened(name, kMaxNameWidth - 3) + "...";
  // An empty entry counts as complete, which also avoids a division by zero.
  int percent = size > 0 ? static_cast<int>(done * 100 / size) : 100;
  double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;  // bytes per second
  std::string left = rate > 0 ? Duration(static_cast<double>(size - done) / rate) : "-:--";
  char line[160];
  std::snprintf(line, sizeof line, "%s %3d%%  %6.1f MiB/s  %s left", shown.c_str(), percent,
                rate / (1 << 20), left.c_str());
  return line;
}

TerminalProgress::TerminalProgress(bool quiet) : enabled_(!quiet && isatty(2) != 0) {
  if (enabled_) line_.emplace();
}

void TerminalProgress::Start(const std::string& name, int64_t size) {
  Erase();
  name_ = name;
  size_ = size;
  done_ = 0;
  started_ = Clock::now();
  // No percentage equals -1, so the first redraw of an entry does not wait for the interval.
  drawn_percent_ = -1;
}

void TerminalProgress::Advance(int64_t count) {
  done_ += count;
  if (!enabled_ || size_ < kProgressThreshold) return;
  if (done_ >= size_) return Erase();
  Clock::time_point now = Clock::now();
  int percent = static_cast<int>(done_ * 100 / size_);
  // The interval keeps speed and time left current while a large entry stays on one percentage.
  if (percent != drawn_percent_ || now - drawn_ >= kRedrawInterval) {
    drawn_percent_ = percent;
    Draw(now);
  }
}

void TerminalProgress::Draw(Clock::time_point now) {
  drawn_ = now;
  std::string line =
      ProgressLine(name_, done_, size_, std::chrono::duration<double>(now - started_).count());
  // Spaces cover the end of a longer line drawn before.
  size_t width = line.size();
  if (width < drawn_width_) line.append(drawn_width_ - width, ' ');
  line_->Draw(width, [&] {
    WriteText(stderr, "\r" + line);
    std::fflush(stderr);
  });
  drawn_width_ = width;
}

void TerminalProgress::Erase() {
  // Draw is not reached when enabled_ is false, so the width stays 0 then and the empty line_ is
  // not dereferenced.
  if (drawn_width_ == 0) return;
  line_->Draw(0, [&] {
    WriteText(stderr, "\r" + std::string(drawn_width_, ' ') + "\r");
    std::fflush(stderr);
  });
  drawn_width_ = 0;
}

}  // namespace kelvo
