/*
 * Runs two background jobs that share one stop flag and report through atomic counters: one writes
 * the container to disk, the other unpacks it. Each first waits for ending copies, then refuses a
 * file that an unended copy runs from, then does its work. The owner passes each end message to
 * OnJobEnded, which collects the result, and once Ended() holds it calls RaiseError to learn of a
 * failure.
 */
#include "setup/extraction.h"

#include <algorithm>

#include "base/exception.h"
#include "base/file.h"
#include "base/file_holders.h"
#include "base/messages.h"
#include "payload/container.h"
#include "setup/installer_keeper-win32.h"
#include "process/terminate.h"

namespace kelvo {
namespace {

// An ended process is usually gone within milliseconds; one that takes
// longer (a slow disk flushing its writes) is not waited for beyond this,
// and a file it still holds is then reported by name.
constexpr unsigned long kEndingCopiesPatienceMs = 5000;

class ContainerWatch : public WriteProgress {
 public:
  ContainerWatch(const std::atomic<bool>& stop, std::atomic<int64_t>& written)
      : stop_(stop), written_(written) {}
  // Adds up, so count has to be the bytes written since the last call, not a running total.
  void BytesWritten(int64_t count) override { written_ += count; }
  bool StopRequested() override { return stop_; }

 private:
  const std::atomic<bool>& stop_;
  std::atomic<int64_t>& written_;
};

}  // namespace

Extraction::Extraction(const PayloadView& payload, const std::string& program_path,
                       const std::string& container_path, const std::string& target_dir,
                       const std::string& installer_path, RunningCopies copies, HWND notify,
                       UINT written_message, UINT unpacked_message)
    : payload_(payload),
      payload_in_file_(PayloadFileRange(payload, program_path)),
      installer_path_(installer_path),
      copies_(std::move(copies)),
      written_message_(written_message),
      unpacked_message_(unpacked_message),
      keeper_(std::make_unique<InstallerKeeper>(target_dir, installer_path, stop_, consumed_)) {
  // The jobs start last because their threads use the other members at once, keeper_ included.
  container_job_ = StartJob(&Extraction::WriteContainer, container_path, notify, written_message);
  unpack_job_ = StartJob(&Extraction::Unpack, target_dir, notify, unpacked_message);
}

// One lambda for both jobs: the stub carries the name of each std::function
// target's type.
std::unique_ptr<BackgroundJob<bool>> Extraction::StartJob(
    void (Extraction::*work)(const std::string&), std::string argument, HWND notify, UINT message) {
  // The argument is captured by value, since the constructor's strings may be gone while the
  // thread still runs.
  return std::make_unique<BackgroundJob<bool>>(
      [this, work, argument] {
        AwaitEndingCopies();
        (this->*work)(argument);
        return true;
      },
      notify, message);
}

void Extraction::WriteContainer(const std::string& container_path) {
  RefuseFileOfUnendedCopies(container_path);
  ContainerWatch watch(stop_, written_);
  // A negative offset means the payload was not located in the program's file, so the mapped image
  // is read instead.
  if (payload_in_file_.offset >= 0) {
    WritePayloadContainer(payload_in_file_, container_path, watch);
  } else {
    WritePayloadContainer(payload_, container_path, watch);
  }
  // Not reached when the write raises, so Progress then stays below its full scale.
  container_whole_ = true;
}

void Extraction::Unpack(const std::string& target_dir) {
  RefuseFileOfUnendedCopies(installer_path_);
  if (payload_in_file_.offset >= 0) {
    UnpackContainer(payload_in_file_, target_dir, keeper_.get());
  } else {
    UnpackContainer(payload_, target_dir, keeper_.get());
  }
  unpacked_whole_ = true;
}

void Extraction::AwaitEndingCopies() const {
  AwaitExit(copies_.ending, kEndingCopiesPatienceMs, [this] { return stop_.load(); });
}

void Extraction::RefuseFileOfUnendedCopies(const std::string& path) const {
  std::string holders = HoldersRunningFrom(copies_.unended, path);
  if (!holders.empty())
    throw EWriteError(
        WithHolders(FileErrorMessage(kCannotReplaceFile, path, ERROR_ACCESS_DENIED), holders));
}

Extraction::~Extraction() {
  // Stopping first keeps the two resets from waiting for the full work; both jobs end before the
  // members they use are destroyed.
  Stop();
  container_job_.reset();
  unpack_job_.reset();
}

void Extraction::OnJobEnded(UINT message) {
  bool written = message == written_message_;
  std::unique_ptr<BackgroundJob<bool>>& job = written ? container_job_ : unpack_job_;
  if (!job) return;
  // Moving the job out empties the member, so Ended() counts it even if Take raises, and a
  // repeated message returns above.
  auto ended = std::move(job);
  try {
    ended->Take();
  } catch (...) {
    (written ? container_error_ : unpack_error_) = std::current_exception();
  }
}

void Extraction::RaiseError() const {
  if (container_error_) std::rethrow_exception(container_error_);
  if (unpack_error_) std::rethrow_exception(unpack_error_);
}

int Extraction::Progress(int scale) const {
  if (container_whole_ && unpacked_whole_) return scale;
  int64_t size = static_cast<int64_t>(payload_.size);
  if (size == 0) return 0;
  // Each counter is capped at the size. With size 1000, 1000 written, 500 consumed and scale 100,
  // the result is 1500 * 100 / 2000 = 75.
  int64_t done = std::min<int64_t>(written_, size) + std::min<int64_t>(consumed_, size);
  int64_t scaled = done * scale / (2 * size);
  // Full counters alone give 99 of 100; the last step waits for both whole flags.
  return static_cast<int>(std::min<int64_t>(scaled, scale - 1));
}

}  // namespace kelvo
