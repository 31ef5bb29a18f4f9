/*
 * Computes an MD5 digest from input that arrives in pieces of any size. Update sends full 64-byte
 * blocks to Transform, which mixes them into the four state words, and keeps a shorter rest in
 * pending_ for the next call. How many bytes wait there is not stored but follows from length_
 * modulo 64, so the two must change together. Final pads the message through Update itself, writes
 * out the state and resets the object for another message.
 */
#include "fingerprint/md5.h"

#include <cstring>

namespace kelvo {
namespace {

// `bits` must be 1 to 31: at 0 or 32 one of the shifts would be by the full width, which is
// undefined.
inline uint32_t RotateLeft(uint32_t value, int bits) {
  return (value << bits) | (value >> (32 - bits));
}

// Byte by byte, so the result holds on any host; compilers turn it into a
// single load on little-endian ones.
inline uint32_t LoadLittleEndian(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// Lowest byte first: 0x67452301 is stored as 01 23 45 67.
inline void StoreLittleEndian(uint32_t value, uint8_t* bytes) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The four round functions, written so that the part independent of `b`
// (the result of the previous step) can be computed ahead of it.
inline uint32_t F(uint32_t b, uint32_t c, uint32_t d) { return d ^ (b & (c ^ d)); }
// The two terms never have a bit in common, so the sum equals an OR, and only `b & d` has to wait
// for `b`.
inline uint32_t G(uint32_t b, uint32_t c, uint32_t d) { return (c & ~d) + (b & d); }
inline uint32_t H(uint32_t b, uint32_t c, uint32_t d) { return b ^ (c ^ d); }
inline uint32_t I(uint32_t b, uint32_t c, uint32_t d) { return c ^ (b | ~d); }

using RoundFunction = uint32_t (*)(uint32_t, uint32_t, uint32_t);

// One step changes only `a`. Callers rotate the order of the arguments from step to step instead
// of moving values between the variables.
template <RoundFunction kRound, int kShift>
inline void Step(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t word,
                 uint32_t constant) {
  a += constant + word + kRound(b, c, d);
  a = RotateLeft(a, kShift) + b;
}

}  // namespace

// pending_ keeps its old bytes; with length_ at 0 none of them count.
void Md5::Reset() {
  state_[0] = 0x67452301;
  state_[1] = 0xefcdab89;
  state_[2] = 0x98badcfe;
  state_[3] = 0x10325476;
  length_ = 0;
}

void Md5::Update(const void* data, size_t size) {
  // Also keeps a null `data` with size 0 away from memcpy.
  if (size == 0) return;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  // Must be taken before length_ grows, as it tells where the earlier bytes end.
  size_t pending = static_cast<size_t>(length_ % kBlockSize);
  length_ += size;
  if (pending != 0) {
    // With 70 bytes hashed so far, 6 are pending and at most 58 are taken here to complete the
    // block.
    size_t fill = kBlockSize - pending < size ? kBlockSize - pending : size;
    std::memcpy(pending_ + pending, bytes, fill);
    bytes += fill;
    size -= fill;
    if (pending + fill < kBlockSize) return;
    Transform(pending_, 1);
  }
  size_t whole = size / kBlockSize;
  // `whole` may be 0, which leaves the state as it is.
  Transform(bytes, whole);
  bytes += whole * kBlockSize;
  size -= whole * kBlockSize;
  // Everything before this tail ended on a block boundary, so it goes to the start of pending_.
  if (size != 0) std::memcpy(pending_, bytes, size);
}

Md5::Digest Md5::Final() {
  static const uint8_t kPadding[kBlockSize] = {0x80};
  // Saved before the padding, because Update counts those bytes in length_ too.
  uint64_t bit_length = length_ << 3;  // modulo 2^64, as RFC 1321 says
  size_t pending = static_cast<size_t>(length_ % kBlockSize);
  // Pads up to 8 bytes short of a block end: 3 pending bytes get 53, while 60 leave no room for
  // the length and get 60, running into another block. The most is 64, for 56 pending, which is
  // all of kPadding.
  Update(kPadding, (pending < 56 ? 56 : 120) - pending);
  uint8_t length_bytes[8];
  for (int i = 0; i < 8; ++i) length_bytes[i] = static_cast<uint8_t>(bit_length >> (8 * i));
  // These 8 bytes complete the last block, so Update transforms it and the state is final.
  Update(length_bytes, sizeof length_bytes);

  Digest digest;
  for (int i = 0; i < 4; ++i) StoreLittleEndian(state_[i], &digest[4 * i]);
  Reset();
  return digest;
}

void Md5::Transform(const uint8_t* blocks, size_t count) {
  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  for (; count != 0; --count, blocks += kBlockSize) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = LoadLittleEndian(blocks + 4 * i);
    // Kept to be added back after the 64 steps.
    const uint32_t a0 = a, b0 = b, c0 = c, d0 = d;

    Step<F, 7>(a, b, c, d, x[0], 0xd76aa478);
    Step<F, 12>(d, a, b, c, x[1], 0xe8c7b756);
    Step<F, 17>(c, d, a, b, x[2], 0x242070db);
    Step<F, 22>(b, c, d, a, x[3], 0xc1bdceee);
    Step<F, 7>(a, b, c, d, x[4], 0xf57c0faf);
    Step<F, 12>(d, a, b, c, x[5], 0x4787c62a);
    Step<F, 17>(c, d, a, b, x[6], 0xa8304613);
    Step<F, 22>(b, c, d, a, x[7], 0xfd469501);
    Step<F, 7>(a, b, c, d, x[8], 0x698098d8);
    Step<F, 12>(d, a, b, c, x[9], 0x8b44f7af);
    Step<F, 17>(c, d, a, b, x[10], 0xffff5bb1);
    Step<F, 22>(b, c, d, a, x[11], 0x895cd7be);
    Step<F, 7>(a, b, c, d, x[12], 0x6b901122);
    Step<F, 12>(d, a, b, c, x[13], 0xfd987193);
    Step<F, 17>(c, d, a, b, x[14], 0xa679438e);
    Step<F, 22>(b, c, d, a, x[15], 0x49b40821);

    // From here the words are taken in another order: index 5i + 1 modulo 16, so 1, 6, 11, 0.
    Step<G, 5>(a, b, c, d, x[1], 0xf61e2562);
    Step<G, 9>(d, a, b, c, x[6], 0xc040b340);
    Step<G, 14>(c, d, a, b, x[11], 0x265e5a51);
    Step<G, 20>(b, c, d, a, x[0], 0xe9b6c7aa);
    Step<G, 5>(a, b, c, d, x[5], 0xd62f105d);
    Step<G, 9>(d, a, b, c, x[10], 0x02441453);
    Step<G, 14>(c, d, a, b, x[15], 0xd8a1e681);
    Step<G, 20>(b, c, d, a, x[4], 0xe7d3fbc8);
    Step<G, 5>(a, b, c, d, x[9], 0x21e1cde6);
    Step<G, 9>(d, a, b, c, x[14], 0xc33707d6);
    Step<G, 14>(c, d, a, b, x[3], 0xf4d50d87);
    Step<G, 20>(b, c, d, a, x[8], 0x455a14ed);
    Step<G, 5>(a, b, c, d, x[13], 0xa9e3e905);
    Step<G, 9>(d, a, b, c, x[2], 0xfcefa3f8);
    Step<G, 14>(c, d, a, b, x[7], 0x676f02d9);
    Step<G, 20>(b, c, d, a, x[12], 0x8d2a4c8a);

    // Index 3i + 5 modulo 16: 5, 8, 11, 14, 1.
    Step<H, 4>(a, b, c, d, x[5], 0xfffa3942);
    Step<H, 11>(d, a, b, c, x[8], 0x8771f681);
    Step<H, 16>(c, d, a, b, x[11], 0x6d9d6122);
    Step<H, 23>(b, c, d, a, x[14], 0xfde5380c);
    Step<H, 4>(a, b, c, d, x[1], 0xa4beea44);
    Step<H, 11>(d, a, b, c, x[4], 0x4bdecfa9);
    Step<H, 16>(c, d, a, b, x[7], 0xf6bb4b60);
    Step<H, 23>(b, c, d, a, x[10], 0xbebfbc70);
    Step<H, 4>(a, b, c, d, x[13], 0x289b7ec6);
    Step<H, 11>(d, a, b, c, x[0], 0xeaa127fa);
    Step<H, 16>(c, d, a, b, x[3], 0xd4ef3085);
    Step<H, 23>(b, c, d, a, x[6], 0x04881d05);
    Step<H, 4>(a, b, c, d, x[9], 0xd9d4d039);
    Step<H, 11>(d, a, b, c, x[12], 0xe6db99e5);
    Step<H, 16>(c, d, a, b, x[15], 0x1fa27cf8);
    Step<H, 23>(b, c, d, a, x[2], 0xc4ac5665);

    // Index 7i modulo 16: 0, 7, 14, 5.
    Step<I, 6>(a, b, c, d, x[0], 0xf4292244);
    Step<I, 10>(d, a, b, c, x[7], 0x432aff97);
    Step<I, 15>(c, d, a, b, x[14], 0xab9423a7);
    Step<I, 21>(b, c, d, a, x[5], 0xfc93a039);
    Step<I, 6>(a, b, c, d, x[12], 0x655b59c3);
    Step<I, 10>(d, a, b, c, x[3], 0x8f0ccc92);
    Step<I, 15>(c, d, a, b, x[10], 0xffeff47d);
    Step<I, 21>(b, c, d, a, x[1], 0x85845dd1);
    Step<I, 6>(a, b, c, d, x[8], 0x6fa87e4f);
    Step<I, 10>(d, a, b, c, x[15], 0xfe2ce6e0);
    Step<I, 15>(c, d, a, b, x[6], 0xa3014314);
    Step<I, 21>(b, c, d, a, x[13], 0x4e0811a1);
    Step<I, 6>(a, b, c, d, x[4], 0xf7537e82);
    Step<I, 10>(d, a, b, c, x[11], 0xbd3af235);
    Step<I, 15>(c, d, a, b, x[2], 0x2ad7d2bb);
    Step<I, 21>(b, c, d, a, x[9], 0xeb86d391);

    // Sums wrap modulo 2^32; the results are the starting values for the next block.
    a += a0;
    b += b0;
    c += c0;
    d += d0;
  }
  state_[0] = a;
  state_[1] = b;
  state_[2] = c;
  state_[3] = d;
}

std::string DigestHex(const Md5::Digest& digest) {
  static const char kHexDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * digest.size());
  for (uint8_t byte : digest) {
    text += kHexDigits[byte >> 4];
    text += kHexDigits[byte & 0x0f];
  }
  return text;
}

}  // namespace kelvo
