// The payload's extraction beside the program: install.dat is written and
// the container unpacked at the same time, on two threads, both straight
// from the payload's bytes in the program's own file (or from its mapped
// image, where they cannot be found there), so neither waits for the other
// nor reads back what was just written.
//
// The unpacked installer is held from the moment it is whole under its real
// name until the extraction goes (the window's end): others may read and
// start it, but not write, rename or delete it, so Install starts what was
// unpacked.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "base/handle-win32.h"
#include "payload/payload.h"
#include "process/terminate.h"
#include "ui/background_job.h"

namespace kelvo {

class InstallerKeeper;

class Extraction {
 public:
  // Starts both jobs: the container `payload` of the program `program_path`
  // goes to `container_path`, its entries into `target_dir` (ending in '\'),
  // and `installer_path` is held once unpacked. Both jobs first wait a
  // few seconds for the running copies of the files they write that were
  // asked to end (`copies.ending`) to be gone, and fail at once when one
  // that could not be ended (`copies.unended`) runs from the file they
  // write. Each job posts its message to `notify` when it has ended. Raises
  // Exception when no thread can be started.
  Extraction(const PayloadView& payload, const std::string& program_path,
             const std::string& container_path, const std::string& target_dir,
             const std::string& installer_path, RunningCopies copies, HWND notify,
             UINT written_message, UINT unpacked_message);
  // Stops the jobs and waits for them; the installer is let go.
  ~Extraction();
  Extraction(const Extraction&) = delete;
  Extraction& operator=(const Extraction&) = delete;

  // The job whose message `message` is has ended; call once per message.
  void OnJobEnded(UINT message);
  bool Ended() const { return container_job_ == nullptr && unpack_job_ == nullptr; }
  bool Failed() const { return container_error_ || unpack_error_; }
  // Raises the error of install.dat's writing, else that of the unpacking
  // (both fail alike in a folder that cannot be written), once Ended().
  void RaiseError() const;

  // Asks both jobs to stop; each does within one piece and removes its
  // unfinished file.
  void Stop() { stop_ = true; }

  // The work done (container bytes written plus container bytes unpacked,
  // out of twice the container's size) scaled to `scale`. Reaches `scale`
  // only when both files are whole.
  int Progress(int scale) const;

 private:
  // Waits until the ended copies are gone, or stops.
  void AwaitEndingCopies() const;
  // Raises EWriteError naming the copies that could not be ended and
  // still run from `path`: that file cannot be replaced while they run,
  // and no wait would mend it.
  void RefuseFileOfUnendedCopies(const std::string& path) const;
  // The two jobs' work, each on its own thread.
  void WriteContainer(const std::string& container_path);
  void Unpack(const std::string& target_dir);
  // Runs `work` with `argument` on a thread of its own, posting `message`
  // to `notify` when it ends.
  std::unique_ptr<BackgroundJob<bool>> StartJob(void (Extraction::*work)(const std::string&),
                                                std::string argument, HWND notify, UINT message);

  PayloadView payload_;
  PayloadInFile payload_in_file_;
  std::string installer_path_;
  RunningCopies copies_;
  std::atomic<bool> stop_{false};
  std::atomic<int64_t> written_{0};   // container bytes in install.dat
  std::atomic<int64_t> consumed_{0};  // container bytes unpacked
  std::atomic<bool> container_whole_{false};
  std::atomic<bool> unpacked_whole_{false};
  std::exception_ptr container_error_;
  std::exception_ptr unpack_error_;
  UINT written_message_;
  UINT unpacked_message_;
  std::unique_ptr<InstallerKeeper> keeper_;  // outlives the unpacking job
  std::unique_ptr<BackgroundJob<bool>> container_job_;
  std::unique_ptr<BackgroundJob<bool>> unpack_job_;
};

}  // namespace kelvo
