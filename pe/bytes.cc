/*
 * Checks the seek as well as the read, so either failure returns false.
 */
#include "pe/bytes.h"

#include <cstdio>

namespace kelvo {

bool ReadAt(File& file, int64_t offset, void* buffer, size_t count) {
  return file.Seek(offset, SeekOrigin::kBegin) == offset && ReadExact(file, buffer, count);
}

}  // namespace kelvo
