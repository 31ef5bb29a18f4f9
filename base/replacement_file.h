// Files beside a target that never leave a broken one behind.
#pragma once

#include <string>

#include "base/file.h"
#include "base/interrupt_cleanup.h"

namespace kelvo {

// A new file "<beside><suffix>N", with the first N whose name is free,
// removed again when the owner goes unless Release() was called, and when
// the program is interrupted. Write errors name `beside`, the file the
// temporary stands in for. `stop` ends waits for files that others hold.
class TemporaryFile {
 public:
  // Raises EFCreateError when the file cannot be created (a missing or
  // read-only folder is reported at once, not after trying other names).
  TemporaryFile(const std::string& beside, const std::string& suffix, const StopCheck& stop = {});
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  File& Output() { return output_; }
  const std::string& Path() const { return output_.Path(); }
  // Leaves the file where it is (it was renamed away), closing it.
  void Release();

 private:
  File output_;
  RemovedOnInterrupt removed_on_interrupt_;
  bool released_ = false;
};

// The new contents of `path` go to a temporary file beside it, which takes
// the target's place only when Commit() is called.
class ReplacementFile {
 public:
  // Creates the temporary file beside `path`; raises EFCreateError, also
  // when `path` exists and is not a regular file (a device, a pipe or a
  // directory is never replaced by a file) or is a read-only Windows file.
  // `stop` ends waits for files that others hold (see StopCheck).
  explicit ReplacementFile(std::string path, StopCheck stop = {})
      : path_(ReplaceablePath(std::move(path))),
        stop_(std::move(stop)),
        temporary_(path_, ".part", stop_) {}

  File& Output() { return temporary_.Output(); }
  const std::string& TemporaryPath() const { return temporary_.Path(); }
  const std::string& TargetPath() const { return path_; }
  // Renames the output over the target (a link there is replaced, never
  // followed) and closes it; the file's identity under the target's name,
  // taken before the close. Raises on failure, and the target then keeps
  // its old contents.
  FileIdentity Commit();

 private:
  static std::string ReplaceablePath(std::string path);

  std::string path_;
  StopCheck stop_;
  TemporaryFile temporary_;
};

}  // namespace kelvo
