// The certificate table's layout: its entries, the bytes after it, the
// ranges the image hash covers, and malformed tables refused saying why.
#include <gtest/gtest.h>

#include "pe/authenticode.h"
#include "tests/pe/pe_test_support.h"

namespace kelvo {
namespace {

using testing::FixtureDirectoryOffset;
using testing::kFixtureChecksumOffset;
using testing::PeFixture;
using testing::SetU32At;

// A WIN_CERTIFICATE of revision 2.0 holding PKCS#7 data `content`, padded
// to 8 bytes.
std::string Entry(const std::string& content, uint16_t revision = 0x200, uint16_t type = 2) {
  // The length field counts the 8-byte header and the content but not the padding. For "first" it
  // says 13 while the entry takes 16 bytes, so a reader has to cut the content by the length and
  // step to the next entry by the rounded size.
  std::string entry(8, '\0');
  SetU32At(entry, 0, static_cast<uint32_t>(8 + content.size()));
  testing::SetU16At(entry, 4, revision);
  testing::SetU16At(entry, 6, type);
  entry += content;
  entry.resize((entry.size() + 7) / 8 * 8, '\0');
  return entry;
}

// The fixture with `table` appended and the security directory naming it.
std::string Signed(const std::string& table) {
  std::string image = PeFixture().Build();
  // The security directory holds a file offset, not an RVA as the other directories do. The table
  // is appended, so the size of the unsigned image is where it begins.
  SetU32At(image, FixtureDirectoryOffset(kSecurityDirectory), static_cast<uint32_t>(image.size()));
  SetU32At(image, FixtureDirectoryOffset(kSecurityDirectory) + 4,
           static_cast<uint32_t>(table.size()));
  return image + table;
}

// An empty result means an unsigned image; a malformed table comes out as EBadImage. The File is
// local, so a caller that needs one must open the image again.
std::optional<CertificateTable> Read(testing::ImageFiles& files, const std::string& image) {
  File file = File::OpenDenyWrite(files.Save(image));
  return ReadCertificateTable(file, PeImage::Read(file));
}

TEST(AuthenticodeTest, AnUnsignedImageHasNoTable) {
  testing::ImageFiles files;
  EXPECT_FALSE(Read(files, PeFixture().Build()).has_value());
}

TEST(AuthenticodeTest, ReadsEveryEntryAndWhatFollowsTheTable) {
  testing::ImageFiles files;
  std::string image = Signed(Entry("first") + Entry("the second one")) + "after";
  std::optional<CertificateTable> table = Read(files, image);
  ASSERT_TRUE(table.has_value());
  EXPECT_EQ(table->signatures, (std::vector<std::string>{"first", "the second one"}));
  EXPECT_EQ(table->bytes_after, 5);

  File file = File::OpenDenyWrite(files.Save(image));
  std::vector<ByteRange> ranges = ImageHashRanges(PeImage::Read(file), *table);
  auto checksum = static_cast<int64_t>(kFixtureChecksumOffset);
  auto directory = static_cast<int64_t>(FixtureDirectoryOffset(kSecurityDirectory));
  // Three holes split the file into four ranges: the 4-byte checksum, the 8-byte security
  // directory entry and the table itself. The last range is the five bytes of "after", which the
  // hash still covers.
  ASSERT_EQ(ranges.size(), 4u);
  EXPECT_EQ(ranges[0].offset, 0);
  EXPECT_EQ(ranges[0].size, checksum);
  EXPECT_EQ(ranges[1].offset, checksum + 4);
  EXPECT_EQ(ranges[1].offset + ranges[1].size, directory);
  EXPECT_EQ(ranges[2].offset, directory + 8);
  EXPECT_EQ(ranges[2].offset + ranges[2].size, table->offset);
  EXPECT_EQ(ranges[3].offset, table->offset + table->size);
  EXPECT_EQ(ranges[3].size, 5);
}

TEST(AuthenticodeTest, RefusesMalformedTablesSayingWhy) {
  struct Case {
    const char* label;
    std::function<std::string()> image;
    const char* message;
  };
  // Takes 24 bytes: 8 of header, 9 of content and 7 of padding. Hence the table offset 24 that the
  // messages below give for a second entry.
  std::string good = Entry("signature");
  const Case cases[] = {
      {"past the file's end",
       [&] {
         std::string image = Signed(good);
         // The directory still claims 24 bytes, of which the file now has 16.
         image.resize(image.size() - 8);
         return image;
       },
       "past the end of the file"},
      {"over the sections",
       [&] {
         std::string image = Signed(good);
         // 0x400 is where the fixture's headers end and the data of .text begins.
         SetU32At(image, FixtureDirectoryOffset(kSecurityDirectory), 0x400);
         return image;
       },
       "it lies at 0x400, inside the image's sections"},
      {"an entry shorter than its header",
       [&] {
         std::string entry = good;
         // The least an entry can claim is its own 8-byte header.
         SetU32At(entry, 0, 4);
         return Signed(entry);
       },
       "entry 1 (table offset 0) is 4 bytes long, shorter than its header"},
      {"an entry past the table",
       [&] {
         std::string entry = good;
         // With a good entry in front, the table has 48 bytes and this entry starts at 24, so 400
         // cannot fit. It also shows that entries are counted from 1.
         SetU32At(entry, 0, 400);
         return Signed(good + entry);
       },
       "entry 2 (table offset 24) is 400 bytes long and runs past the table's end"},
      {"a header cut short", [&] { return Signed(good + "1234"); },
       "entry 2 (table offset 24) is cut short"},
      {"an unknown revision", [&] { return Signed(Entry("x", 0x300)); }, "unknown revision 0x300"},
      {"not a PKCS#7 signature", [&] { return Signed(Entry("x", 0x200, 1)); },
       "is of type 0x1, not a PKCS#7 signature"},
  };
  for (const Case& bad : cases) {
    SCOPED_TRACE(bad.label);
    testing::ImageFiles files;
    try {
      Read(files, bad.image());
      ADD_FAILURE() << "accepted";
    } catch (const EBadImage& error) {
      // The common prefix and the case's own text are looked for separately, as other words may
      // stand between them.
      EXPECT_NE(error.Message().find("malformed certificate table: "), std::string::npos)
          << error.Message();
      EXPECT_NE(error.Message().find(bad.message), std::string::npos) << error.Message();
    }
  }
}

}  // namespace
}  // namespace kelvo
