#include "base/interrupt_cleanup.h"

#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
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

void RemoveRegisteredAndDie(int signal_number) {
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

// Keeps the handler from running on this thread while a slot is freed.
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
  static std::once_flag installed;
  std::call_once(installed, InstallHandlers);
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

}  // namespace kelvo
