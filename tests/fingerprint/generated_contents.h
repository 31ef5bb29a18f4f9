// Deterministic test contents and their MD5 digests, computed once with an
// independent implementation, so the Windows build needs no md5sum to check.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kelvo::testing {

// The high bytes of a 32-bit linear congruential sequence: no short period
// that could hide a block being hashed twice or skipped.
inline std::string GeneratedBytes(size_t size) {
  std::string bytes(size, '\0');
  uint32_t state = 12345;
  for (char& byte : bytes) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<char>(state >> 24);
  }
  return bytes;
}

struct GeneratedDigest {
  size_t size;
  const char* hex;
};

// Sizes around the padding edges (55/56, 63/64/65, 119/120) and around the
// 64 KiB read buffer of the file hashing.
inline const std::vector<GeneratedDigest>& GeneratedDigests() {
  static const std::vector<GeneratedDigest> digests = {
      {0, "d41d8cd98f00b204e9800998ecf8427e"},
      {1, "7a3f40989a178e0836e1b2ffe7e2f0fc"},
      {55, "46d96d7d351315ddcd70edbed6c9080c"},
      {56, "208cc3fdf306b064804a803a5096f22f"},
      {63, "d66b937ad5118a30e58342235184b7d7"},
      {64, "b7c2e29efbd1b1ff9eeb7d2f6d09b480"},
      {65, "78b001c6ce13b3c6e141b7fc06f2487f"},
      {119, "34db43d631d2959aa0e2986e30573e79"},
      {120, "ff8095aff0d1914d53d302cc2e78a14d"},
      {127, "de0976f8def1c3c92afdc3c11bf7618d"},
      {128, "b85e8b2a12c81ae52b6ecb943a3cc8b4"},
      {1000, "50849ba2a13f45ddced910f6eef9f816"},
      {65535, "381f16be615365482a53f15aec982858"},
      {65536, "446419ef6c34a70c437c38d5e66064a6"},
      {65537, "e8a95cbe132a883ccce7a188a7d6eeec"},
      {(1u << 20) + 3, "48b97a8470d33c814546902194f5eff3"},
  };
  return digests;
}

// The digest the table holds for GeneratedBytes(size).
inline std::string GeneratedHex(size_t size) {
  for (const GeneratedDigest& entry : GeneratedDigests())
    if (entry.size == size) return entry.hex;
  return "no digest for this size";
}

}  // namespace kelvo::testing
