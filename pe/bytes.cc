#include "pe/bytes.h"

#include <cstdio>

namespace kelvo {

bool ReadAt(File& file, int64_t offset, void* buffer, size_t count) {
  if (file.Seek(offset, SeekOrigin::kBegin) != offset) return false;
  auto* bytes = static_cast<unsigned char*>(buffer);
  while (count > 0) {
    size_t done = file.Read(bytes, count);
    if (done == 0) return false;
    bytes += done;
    count -= done;
  }
  return true;
}

}  // namespace kelvo
