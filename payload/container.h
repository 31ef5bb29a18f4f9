// The payload container: a count of entries, each a name, a size and one
// zlib stream, integers 32-bit signed little-endian.
#pragma once

#include <cstdint>
#include <string>

namespace kelvo {

// How an unpacking ended: finished, or stopped at the first error.
struct UnpackResult {
  bool finished = true;
  std::string error;  // the first error's message when not finished
};

// Unpacks every entry of the container file `container_path` into
// `target_dir`, creating the directory with its parents when missing. Never
// raises: the first error ends the unpacking, what was written stays, and the
// result tells the caller.
UnpackResult UnpackContainer(const std::string& container_path,
                             const std::string& target_dir);

// Observer of the unpacking's progress, for the container tool.
struct UnpackProgress {
  virtual ~UnpackProgress() = default;
  virtual void EntryStarted(const std::string& name, int32_t size) = 0;
  virtual void BytesWritten(int64_t count) = 0;
};
UnpackResult UnpackContainer(const std::string& container_path,
                             const std::string& target_dir,
                             UnpackProgress* progress);

}  // namespace kelvo
