// The PE checksum against the classic word-by-word algorithm, in pieces of
// any size, and against a value worked out independently.
#include <gtest/gtest.h>

#include "pe/pe_checksum.h"
#include "tests/pe/pe_test_support.h"

namespace kelvo {
namespace {

std::string Bytes(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  uint32_t state = seed;
  for (char& c : bytes) c = static_cast<char>((state = state * 1103515245 + 12345) >> 23);
  return bytes;
}

uint32_t InPieces(const std::string& bytes, size_t piece) {
  PeChecksum checksum;
  for (size_t at = 0; at < bytes.size(); at += piece)
    checksum.Update(bytes.data() + at, std::min(piece, bytes.size() - at));
  return checksum.Value();
}

TEST(PeChecksumTest, KnownValue) {
  std::string bytes(1001, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + 3);
  for (int i = 0; i < 4; ++i) bytes[0x40 + i] = 0;
  EXPECT_EQ(InPieces(bytes, bytes.size()), 0x25c5u);
}

TEST(PeChecksumTest, EqualsTheClassicAlgorithmWhateverThePieces) {
  for (size_t size : {0u, 1u, 2u, 3u, 4097u, 200000u, 200001u}) {
    std::string bytes = Bytes(size, static_cast<unsigned>(size));
    uint32_t expected = testing::ReferenceChecksum(bytes, bytes.size() + 8);  // no field inside
    for (size_t piece : {1u, 2u, 3u, 7u, 4096u, 65537u}) {
      SCOPED_TRACE(::testing::Message() << size << " bytes in pieces of " << piece);
      EXPECT_EQ(InPieces(bytes, piece), expected);
    }
  }
}

TEST(PeChecksumTest, AllOnesCarryAroundAsTheClassicAlgorithmDoes) {
  std::string bytes(3 * (1 << 20) + 1, '\xff');  // more than one reading chunk
  EXPECT_EQ(InPieces(bytes, 1 << 20), testing::ReferenceChecksum(bytes, bytes.size()));
}

TEST(PeChecksumTest, FileChecksumCountsItsOwnFieldAsZero) {
  testing::ImageFiles files;
  std::string bytes = Bytes(3 * (1 << 20) + 3, 9);  // the field's bytes are not zero
  size_t field = (1 << 20) - 2;                     // and straddle two reading chunks
  File file = File::OpenDenyWrite(files.Save(bytes));
  EXPECT_EQ(FilePeChecksum(file, static_cast<int64_t>(field)),
            testing::ReferenceChecksum(bytes, field));
}

}  // namespace
}  // namespace kelvo
