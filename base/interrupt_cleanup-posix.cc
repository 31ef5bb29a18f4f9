#include "base/interrupt_cleanup.h"

#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <errno.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <mutex>

namespace kelvo {
namespace {

// A signal handler can reach no object, so the registered names live in
// one process-wide table of C strings; a slot is claimed and freed
// atomically.
constexpr int kSlots = 64;
std::atomic<char*> registered[kSlots];

const int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The terminal line the handler erases. A thread that draws it holds
// kDrawing, with the signals blocked on it, so the handler (on another
// thread) waits for the write to end; it leaves kInterrupted, after which
// nothing more is drawn.
enum LineState : int { kIdle, kDrawing, kInterrupted };
std::atomic<int> line_state{kIdle};
std::atomic<size_t> line_width{0};  // columns on screen; 0: no line

// "\r" and spaces, made before any signal: the handler writes "\r" and as
// many spaces as the line is wide, then "\r".
constexpr size_t kMaxErasedWidth = 255;
constexpr std::array<char, kMaxErasedWidth + 1> kErasure = [] {
  std::array<char, kMaxErasedWidth + 1> text{};
  for (char& c : text) c = ' ';
  text[0] = '\r';
  return text;
}();

// write(), the one output call a signal handler may make, to its end.
void WriteAllToStderr(const char* data, size_t size) {
  while (size > 0) {
    ssize_t written = ::write(STDERR_FILENO, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    data += written;
    size -= static_cast<size_t>(written);
  }
}

void EraseLine() {
  int expected = kIdle;
  while (!line_state.compare_exchange_strong(expected, kInterrupted)) {
    if (expected == kInterrupted) return;  // a handler on another thread has it
    expected = kIdle;
    const struct timespec pause = {0, 1000000};
    ::nanosleep(&pause, nullptr);  // the drawing thread finishes its write
  }
  size_t width = std::min(line_width.load(), kMaxErasedWidth);
  if (width == 0) return;
  WriteAllToStderr(kErasure.data(), width + 1);
  WriteAllToStderr("\r", 1);
}

void RemoveRegisteredAndDie(int signal_number) {
  int saved_errno = errno;
  EraseLine();
  errno = saved_errno;
  for (auto& slot : registered) {
    if (char* path = slot.load()) ::unlink(path);
  }
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

void InstallHandlers() {
  for (int signal_number : kSignals) {
    struct sigaction action {};
    action.sa_handler = RemoveRegisteredAndDie;
    sigemptyset(&action.sa_mask);
    for (int other : kSignals) sigaddset(&action.sa_mask, other);
    struct sigaction previous {};
    ::sigaction(signal_number, nullptr, &previous);
    if (previous.sa_handler == SIG_IGN) continue;  // e.g. started with nohup
    ::sigaction(signal_number, &action, nullptr);
  }
}

void InstallHandlersOnce() {
  static std::once_flag installed;
  std::call_once(installed, InstallHandlers);
}

// Keeps the handler from running on this thread while a slot is freed or
// the line is drawn.
class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t blocked;
    sigemptyset(&blocked);
    for (int signal_number : kSignals) sigaddset(&blocked, signal_number);
    ::pthread_sigmask(SIG_BLOCK, &blocked, &previous_);
  }
  ~SignalsBlocked() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

 private:
  sigset_t previous_;
};

}  // namespace

RemovedOnInterrupt::RemovedOnInterrupt(const std::string& path) {
  InstallHandlersOnce();
  std::string native = path;
  std::replace(native.begin(), native.end(), '\\', '/');
  char* copy = ::strdup(native.c_str());
  for (int i = 0; copy && i < kSlots; ++i) {
    char* empty = nullptr;
    if (registered[i].compare_exchange_strong(empty, copy)) {
      slot_ = i;
      return;
    }
  }
  std::free(copy);  // table full: this file is simply not cleaned up
}

RemovedOnInterrupt::~RemovedOnInterrupt() {
  if (slot_ < 0) return;
  SignalsBlocked blocked;
  std::free(registered[slot_].exchange(nullptr));
}

LineErasedOnInterrupt::LineErasedOnInterrupt() { InstallHandlersOnce(); }

LineErasedOnInterrupt::~LineErasedOnInterrupt() { line_width.store(0); }

void LineErasedOnInterrupt::Draw(size_t width, const std::function<void()>& write) {
  SignalsBlocked blocked;  // the handler never waits for its own thread
  int expected = kIdle;
  if (!line_state.compare_exchange_strong(expected, kDrawing)) return;  // interrupted
  write();
  line_width.store(width);
  line_state.store(kIdle);
}

}  // namespace kelvo
