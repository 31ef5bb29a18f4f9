// The hold on the unpacked installer, from the moment it is whole under its
// name until the extraction goes.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "base/file.h"
#include "payload/container.h"

namespace kelvo {

// Watches the unpacking and holds the installer once it has its name. The
// hold is a handle that reads and lets others only read: the loader's own
// open for reading and executing still works, elevated or not, while any
// open for writing or deleting (a rename needs that too) fails.
class InstallerKeeper : public UnpackProgress {
 public:
  InstallerKeeper(std::string target_dir, std::string installer_path, const std::atomic<bool>& stop,
                  std::atomic<int64_t>& consumed)
      : target_dir_(std::move(target_dir)),
        installer_path_(std::move(installer_path)),
        stop_(stop),
        consumed_(consumed) {}

  void EntryStarted(const std::string& name, int64_t) override;
  void EntryBytesDone(int64_t) override {}
  // Raises Exception when the file under the name is not `written`, or
  // cannot be held (another program's open that keeps the hold out is
  // waited out for a while first, as at every other open).
  void EntryPlaced(const std::string& path, const FileIdentity& written) override;
  void ContainerConsumed(int64_t bytes) override { consumed_ = bytes; }
  bool StopRequested() override { return stop_; }
  bool Holds() const { return hold_ != nullptr; }

 private:
  // By name, or, for other spellings of it, by the file it names.
  bool IsInstaller(const std::string& path) const;

  std::string target_dir_;
  std::string installer_path_;
  const std::atomic<bool>& stop_;
  std::atomic<int64_t>& consumed_;
  std::unique_ptr<File> hold_;  // the unpacking's thread sets it; it goes after the join
};

}  // namespace kelvo
