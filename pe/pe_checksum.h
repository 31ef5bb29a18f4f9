// The PE image checksum (the optional header's CheckSum field): the 16-bit
// one's-complement sum of the file's little-endian words, with the field
// itself counted as zero, plus the file's length.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/file.h"

namespace kelvo {

// Fed the file's bytes in order, in pieces of any size.
class PeChecksum {
 public:
  void Update(const void* data, size_t count);
  // The checksum of the bytes given so far, as if they were the whole file.
  uint32_t Value() const;

 private:
  uint64_t sum_ = 0;
  uint64_t length_ = 0;
  bool odd_ = false;           // a byte waits for its partner
  unsigned char pending_ = 0;  // that byte
};

// Reads all of `file` from its start; the four bytes at `field_offset` count
// as zero. Raises EReadError when a read fails.
uint32_t FilePeChecksum(File& file, int64_t field_offset);

}  // namespace kelvo
