// Writing a file so that a failure never leaves a broken one: the new
// contents go to a temporary file beside the target, which takes the
// target's place only when Commit() is called.
#pragma once

#include <string>

#include "base/file.h"

namespace kelvo {

class ReplacementFile {
 public:
  // Creates the temporary file beside `path`; raises EFCreateError.
  explicit ReplacementFile(std::string path);
  // Removes the temporary file unless it was committed.
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  File& Output() { return output_; }
  const std::string& TemporaryPath() const { return temporary_path_; }
  // Closes the output and renames it over the target. Raises on failure,
  // and the target then keeps its old contents.
  void Commit();

 private:
  std::string path_;
  std::string temporary_path_;
  File output_;
  bool committed_ = false;
};

}  // namespace kelvo
