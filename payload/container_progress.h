// One observer of the work on a container's entries, whichever way it goes:
// packing (data read and compressed) or unpacking (data decoded and
// written). Sizes are 64-bit in both directions.
#pragma once

#include <cstdint>
#include <string>

namespace kelvo {

struct ContainerProgress {
  virtual ~ContainerProgress() = default;
  // An entry of `size` data bytes begins.
  virtual void EntryStarted(const std::string& name, int64_t size) = 0;
  // `count` more of the entry's data bytes are done.
  virtual void EntryBytesDone(int64_t count) = 0;
};

}  // namespace kelvo
