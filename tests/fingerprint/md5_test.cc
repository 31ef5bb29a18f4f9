// The MD5 routine on its own, in memory.
#include "fingerprint/md5.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/fingerprint/generated_contents.h"

namespace kelvo {
namespace {

using testing::GeneratedBytes;
using testing::GeneratedDigest;
using testing::GeneratedDigests;

std::string HexOf(const std::string& message) {
  Md5 md5;
  // The length is passed explicitly, and for an empty message this is an Update of 0 bytes.
  // HexInPieces makes no Update call at all in that case, so both ways of hashing nothing are
  // covered.
  md5.Update(message.data(), message.size());
  return DigestHex(md5.Final());
}

// Feeds `message` in pieces of `piece` bytes, the last one shorter.
std::string HexInPieces(const std::string& message, size_t piece) {
  Md5 md5;
  // With 65 bytes and pieces of 64, the calls get 64 bytes and then min(64, 1) = 1. `piece` must
  // not be 0, or the loop would never advance.
  for (size_t at = 0; at < message.size(); at += piece)
    md5.Update(message.data() + at, std::min(piece, message.size() - at));
  return DigestHex(md5.Final());
}

TEST(Md5Test, RfcTestSuite) {
  struct Case {
    const char* message;
    const char* hex;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"1234567890123456789012345678901234567890"
       "1234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const Case& c : cases) EXPECT_EQ(HexOf(c.message), c.hex) << '"' << c.message << '"';
}

TEST(Md5Test, GeneratedContentsWholeAndInPieces) {
  // Pieces that leave a partial block pending, fill it exactly, or span it.
  const size_t pieces[] = {1, 3, 55, 63, 64, 65, 200, 4096 + 7};
  for (const GeneratedDigest& expected : GeneratedDigests()) {
    SCOPED_TRACE(expected.size);
    std::string message = GeneratedBytes(expected.size);
    EXPECT_EQ(HexOf(message), expected.hex);
    // The trace above names only the message size, so the piece size is added here. Pieces of 55
    // show the mixed case: the second one completes a 64-byte block with 9 bytes and leaves 46
    // pending.
    for (size_t piece : pieces) EXPECT_EQ(HexInPieces(message, piece), expected.hex) << piece;
  }
}

TEST(Md5Test, FinalStartsOver) {
  Md5 md5;
  md5.Update("junk", 4);
  // The digest is dropped on purpose; the call matters for its reset. Both the pending bytes and
  // the running length must be cleared: with the 4 junk bytes still counted, "abc" would be padded
  // with a length of 56 bits instead of 24.
  md5.Final();
  md5.Update("abc", 3);
  EXPECT_EQ(DigestHex(md5.Final()), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(Md5Test, BitLengthBeyond32Bits) {
  // 2^29 + 5 bytes: the length in bits no longer fits 32 bits.
  const std::vector<char> zeros(1 << 16, '\0');
  Md5 md5;
  // 2^13 rounds of 2^16 bytes make 2^29 bytes, exactly 2^32 bits. The 5 bytes that follow bring
  // the length to 2^32 + 40 bits, so a counter that lost its upper half would record just 40.
  // Reusing one 64 KiB buffer avoids holding half a gigabyte in memory.
  for (int i = 0; i < (1 << 13); ++i) md5.Update(zeros.data(), zeros.size());
  md5.Update(zeros.data(), 5);
  EXPECT_EQ(DigestHex(md5.Final()), "53f83c490b7435d7e205466bfd984882");
}

TEST(Md5Test, HexIsLowerCaseHighNibbleFirstInByteOrder) {
  // The pairs 0x01/0x10 and 0x0f/0xf0 would swap if the low nibble came first, and 0x00 shows that
  // leading zeros are kept.
  Md5::Digest digest = {0x00, 0x01, 0x10, 0x0f, 0xf0, 0xff, 0x9a, 0xa9,
                        0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef, 0x7e};
  EXPECT_EQ(DigestHex(digest), "0001100ff0ff9aa923456789abcdef7e");
}

}  // namespace
}  // namespace kelvo
