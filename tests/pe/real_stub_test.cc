// The real setup program as the Windows build links it: GNU ld's checksum,
// the names windres stores, and wrapping its stub against what windres and
// ld make of the same payload. Fails where the 32-bit build is not at hand:
// build it first.
#include <gtest/gtest.h>

#include <filesystem>

#include "pe/pe_checksum.h"
#include "tests/pe/pe_test_support.h"

namespace kelvo {
namespace {

// Runs the library on executables from the build directory, with kSetup as the reference and kStub
// as the input to wrap. The build's files are only read; wrapped images go to the scratch
// directory of ImageFiles. Resources are compared as flat lists and the other sections as raw
// bytes through SectionsBut.
const std::string kBuild = KELVO_STUB_DIR;
// Composed from kBuild during static initialization, which follows the order of definition, so
// kBuild must stay above.
const std::string kStub = kBuild + "/GlintframeSetup-nopayload.exe";
const std::string kSetup = kBuild + "/GlintframeSetup.exe";  // payload put in by windres
const std::string kContainer = kBuild + "/setup/install-container.bin";

class RealStubTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so no test goes on to open a missing
  // file.
  void SetUp() override {
    for (const std::string& file : {kStub, kSetup, kContainer})
      ASSERT_TRUE(std::filesystem::exists(file))
          << file << " is not built: build the win32 preset first";
  }
};

struct SectionBytes {
  std::string name;
  std::string bytes;
  bool operator==(const SectionBytes& other) const {
    return name == other.name && bytes == other.bytes;
  }
};

// Keeps names, order and full raw bytes, padding included, but no addresses or offsets. A section
// that only moved therefore still compares equal.
std::vector<SectionBytes> SectionsBut(const std::string& path, const std::string& skipped) {
  File file = File::OpenDenyWrite(path);
  PeImage image = PeImage::Read(file);
  std::vector<SectionBytes> sections;
  for (const PeSection& section : image.Sections()) {
    if (section.name == skipped) continue;
    std::string bytes(section.raw_size, '\0');
    file.Seek(section.raw_offset, SeekOrigin::kBegin);
    file.Read(bytes.data(), bytes.size());
    sections.push_back({section.name, bytes});
  }
  return sections;
}

TEST_F(RealStubTest, ChecksumEqualsTheLinkers) {
  for (const std::string& path : {kStub, kSetup}) {
    File file = File::OpenDenyWrite(path);
    PeImage image = PeImage::Read(file);
    // Zero means that no checksum was stored; stopping here tells that apart from a wrong sum.
    ASSERT_NE(image.Checksum(), 0u) << path;
    EXPECT_EQ(FilePeChecksum(file, static_cast<int64_t>(image.ChecksumOffset())), image.Checksum())
        << path;
  }
}

TEST_F(RealStubTest, WindresStoresThePayloadNamesInUpperCase) {
  File file = File::OpenDenyWrite(kSetup);
  ResourceTree tree = ReadResourceTree(file, PeImage::Read(file));
  ASSERT_FALSE(tree.types.empty());
  EXPECT_EQ(tree.types.front().type, ResourceId::Name(u"DAT"));
  // The lookup uses the lower-case source spelling and must still reach the entry stored in upper
  // case.
  EXPECT_NE(tree.Find(ResourceId::CompiledName("dat"), ResourceId::CompiledName("Marlune")),
            nullptr);
}

TEST_F(RealStubTest, WrappedStubHasTheResourcesWindresGives) {
  testing::ImageFiles files;
  ResourceBytes payload = files.InFile(testing::ReadFileBytes(kContainer));
  std::string wrapped =
      files.Rewrite(kStub, [&](ResourceTree& tree) { testing::PutPayload(tree, payload); });
  // Flat lists are compared, not the sections' bytes, as two writers may lay out the same
  // directory differently.
  EXPECT_EQ(files.Resources(wrapped), files.Resources(testing::ReadFileBytes(kSetup)));
  std::string wrapped_path = files.Save(wrapped);
  EXPECT_EQ(SectionsBut(wrapped_path, ".rsrc"), SectionsBut(kStub, ".rsrc"))
      << "code, data, imports and relocations stay byte for byte";
  File file = File::OpenDenyWrite(wrapped_path);
  PeImage image = PeImage::Read(file);
  // ChecksumEqualsTheLinkers ties this computation to the linker's, so a match here means the
  // written field follows the same rule.
  EXPECT_EQ(FilePeChecksum(file, static_cast<int64_t>(image.ChecksumOffset())), image.Checksum());
  EXPECT_EQ(image.Sections().back().name, ".rsrc");
}

}  // namespace
}  // namespace kelvo
