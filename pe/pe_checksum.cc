/*
 * Sums 16-bit little-endian words, folds the carries back in and adds the byte count at the end.
 * FilePeChecksum streams a file through PeChecksum in chunks, zeroing the checksum field in the
 * buffer before each update. A byte left over by one update is paired with the first of the next,
 * so where the pieces are cut does not change the result.
 */
#include "pe/pe_checksum.h"

#include <algorithm>
#include <vector>

#include "base/exception.h"
#include "base/messages.h"

namespace kelvo {
namespace {

constexpr size_t kChunk = 1 << 20;

// Adds the carries back until 16 bits remain: 0x1ffff becomes 0x10000, then 1.
uint64_t Fold(uint64_t sum) {
  while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
  return sum;
}

}  // namespace

void PeChecksum::Update(const void* data, size_t count) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  const unsigned char* end = bytes + count;
  length_ += count;
  if (odd_ && bytes < end) {
    sum_ += pending_ | static_cast<unsigned>(*bytes++) << 8;
    odd_ = false;
  }
  uint64_t sum = 0;  // 2^47 words of 0xffff would be needed to overflow it
  for (; end - bytes >= 2; bytes += 2) sum += bytes[0] | static_cast<unsigned>(bytes[1]) << 8;
  if (bytes < end) {
    pending_ = *bytes;
    odd_ = true;
  }
  sum_ = Fold(sum_ + Fold(sum));
}

uint32_t PeChecksum::Value() const {
  // An odd last byte counts as a word whose high byte is zero; the state stays unchanged, so
  // updates may go on.
  uint64_t sum = Fold(sum_ + (odd_ ? pending_ : 0));
  return static_cast<uint32_t>(sum + length_);
}

uint32_t FilePeChecksum(File& file, int64_t field_offset) {
  if (file.Seek(0, SeekOrigin::kBegin) != 0) throw EReadError(kStreamReadError);
  PeChecksum checksum;
  std::vector<unsigned char> chunk(kChunk);
  int64_t position = 0;
  for (;;) {
    size_t got = file.Read(chunk.data(), chunk.size());
    if (got == 0) break;
    // Zero whatever part of the field falls into this chunk.
    int64_t from = std::max(field_offset, position);
    int64_t to = std::min<int64_t>(field_offset + 4, position + static_cast<int64_t>(got));
    for (int64_t i = from; i < to; ++i) chunk[static_cast<size_t>(i - position)] = 0;
    checksum.Update(chunk.data(), got);
    position += static_cast<int64_t>(got);
  }
  if (position != file.Size()) throw EReadError(kStreamReadError);
  return checksum.Value();
}

}  // namespace kelvo
