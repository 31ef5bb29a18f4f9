// RFC 1321 MD5, written here so the setup program needs no crypto library.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace kelvo {

class Md5 {
 public:
  static constexpr size_t kBlockSize = 64;
  using Digest = std::array<uint8_t, 16>;

  Md5() { Reset(); }

  // Adds `size` bytes; any split of a message gives the same digest.
  void Update(const void* data, size_t size);
  // The digest of everything added so far; the object then starts over.
  Digest Final();

 private:
  void Reset();
  // Whole blocks, read in place from `blocks`.
  void Transform(const uint8_t* blocks, size_t count);

  uint32_t state_[4];
  uint64_t length_;              // bytes so far; files may exceed 4 GiB
  uint8_t pending_[kBlockSize];  // the start of an unfinished block
};

// The digest as 32 lower-case hex digits, in byte order, high nibble first.
std::string DigestHex(const Md5::Digest& digest);

}  // namespace kelvo
