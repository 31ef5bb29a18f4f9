// Files beside a target that never leave a broken one behind.
#pragma once

#include <string>

#include "base/file.h"
#include "base/interrupt_cleanup.h"

namespace kelvo {

// A new file "<beside><suffix>N", with the first N whose name is free,
// removed again when the owner goes unless Release() was called, and when
// the program is interrupted. Write errors name `beside`, the file the
// temporary stands in for.
class TemporaryFile {
 public:
  // Raises EFCreateError when the file cannot be created (a missing or
  // read-only folder is reported at once, not after trying other names).
  TemporaryFile(const std::string& beside, const std::string& suffix);
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  File& Output() { return output_; }
  const std::string& Path() const { return output_.Path(); }
  // Closes the file and leaves it where it is (it was renamed away).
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
  explicit ReplacementFile(std::string path)
      : path_(ReplaceablePath(std::move(path))), temporary_(path_, ".part") {}

  File& Output() { return temporary_.Output(); }
  const std::string& TemporaryPath() const { return temporary_.Path(); }
  const std::string& TargetPath() const { return path_; }
  // Closes the output and renames it over the target (a link there is
  // replaced, never followed). Raises on failure, and the target then keeps
  // its old contents.
  void Commit();

 private:
  static std::string ReplaceablePath(std::string path);

  std::string path_;
  TemporaryFile temporary_;
};

}  // namespace kelvo
