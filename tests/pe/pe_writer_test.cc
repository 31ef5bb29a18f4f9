// Writing an image with new resources: everything else stays, the table and
// header fields stay consistent, a payload is added once and replaced on a
// second wrap.
#include <gtest/gtest.h>

#include "tests/pe/pe_test_support.h"

namespace kelvo {
namespace {

using testing::FixtureDirectoryOffset;
using testing::FlatResource;
using testing::ImageFiles;
using testing::kFixtureChecksumOffset;
using testing::kFixtureOptionalHeader;
using testing::kFixtureSectionTable;
using testing::PeFixture;
using testing::U32At;

// Builds a small image with PeFixture, has ImageFiles::Rewrite write it anew and checks the result
// in its raw bytes. SectionsOf and U32At read header fields at fixed offsets instead of through
// PeImage, so a mistake shared by the library's reader and writer can still show.
// ExpectConsistentLayout judges one written image by itself, while FixedHeaderPart and Named help
// compare it with the stub it came from. Resource contents do go back through the library, as flat
// lists.
struct Section {
  std::string name;
  uint32_t virtual_size, virtual_address, raw_size, raw_offset, characteristics;
  std::string data;  // its bytes in the file
};

// The offsets are the fixture's, so this suits only images with the fixture's header layout. Just
// the low byte of the section count is read, which is enough for up to 255 sections.
std::vector<Section> SectionsOf(const std::string& image) {
  std::vector<Section> sections;
  size_t count = static_cast<unsigned char>(image[testing::kFixturePeOffset + 6]);
  for (size_t i = 0; i < count; ++i) {
    size_t h = kFixtureSectionTable + 40 * i;
    Section s{image.substr(h, 8).c_str(),
              U32At(image, h + 8),
              U32At(image, h + 12),
              U32At(image, h + 16),
              U32At(image, h + 20),
              U32At(image, h + 36),
              ""};
    // The smaller size leaves out the padding up to the file alignment: with 0x200 raw bytes and a
    // virtual size of 0x123, 0x123 bytes are kept. A section with no raw bytes gives an empty
    // string.
    s.data = image.substr(s.raw_offset, std::min(s.raw_size, s.virtual_size));
    sections.push_back(s);
  }
  return sections;
}

// The result refers into `sections`, so the vector must outlive it. A missing name throws, which
// fails the running test.
const Section& Named(const std::vector<Section>& sections, const std::string& name) {
  for (const Section& s : sections)
    if (s.name == name) return s;
  throw std::runtime_error("no section " + name);
}

// Rounds up by whole division: 0x1234 at 0x1000 becomes 0x2000, while 0x1000 and 0 stay as they
// are.
uint32_t Align(uint32_t value, uint32_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

// The header fields a rewrite may change, blanked: section table, SizeOfImage,
// SizeOfInitializedData, checksum, resource and relocation directories.
std::string FixedHeaderPart(const std::string& image) {
  std::string headers = image.substr(0, 0x400);
  // Of the relocation directory only the address is blanked. Its size stays in the comparison, as
  // does the section count, so a rewrite must change neither.
  for (size_t field :
       {kFixtureOptionalHeader + 8, kFixtureOptionalHeader + 56, kFixtureChecksumOffset,
        FixtureDirectoryOffset(2), FixtureDirectoryOffset(2) + 4, FixtureDirectoryOffset(5)})
    testing::SetU32At(headers, field, 0);
  return headers.substr(0, kFixtureSectionTable);
}

// The layout rules every written image must keep.
void ExpectConsistentLayout(const std::string& image) {
  std::vector<Section> sections = SectionsOf(image);
  // A failed ASSERT leaves only this helper; the calling test goes on with its own checks.
  ASSERT_EQ(sections.back().name, ".rsrc") << "the resources come last";
  uint32_t initialized = 0;
  for (size_t i = 0; i < sections.size(); ++i) {
    const Section& s = sections[i];
    EXPECT_EQ(s.raw_size % 0x200, 0u) << s.name;
    EXPECT_EQ(s.raw_offset % 0x200, 0u) << s.name;
    if (i + 1 < sections.size()) {
      // A section at 0x1000 with virtual size 0x1234 takes up two pages, so the next one must
      // start at 0x3000. A gap or an overlap both fail.
      EXPECT_EQ(sections[i + 1].virtual_address, s.virtual_address + Align(s.virtual_size, 0x1000))
          << "sections are contiguous and in address order after " << s.name;
    }
    // The sum uses raw sizes, padding included, and passes over sections without the flag.
    if (s.characteristics & kInitializedDataSection) initialized += s.raw_size;
  }
  const Section& resources = sections.back();
  EXPECT_EQ(image.size(), resources.raw_offset + resources.raw_size)
      << "nothing follows the resources";
  EXPECT_EQ(resources.characteristics, 0x40000040u) << "the resources are read-only data";
  EXPECT_EQ(U32At(image, kFixtureOptionalHeader + 56),
            resources.virtual_address + Align(resources.virtual_size, 0x1000))
      << "SizeOfImage";
  EXPECT_EQ(U32At(image, kFixtureOptionalHeader + 8), initialized) << "SizeOfInitializedData";
  EXPECT_EQ(U32At(image, FixtureDirectoryOffset(2)), resources.virtual_address);
  EXPECT_EQ(U32At(image, FixtureDirectoryOffset(2) + 4), resources.virtual_size);
  EXPECT_EQ(U32At(image, kFixtureChecksumOffset),
            testing::ReferenceChecksum(image, kFixtureChecksumOffset));
}

TEST(PeWriterTest, KeepsEverythingButTheResourceLayoutWhenNothingChanges) {
  for (std::vector<std::string> trailing :
       {std::vector<std::string>{".reloc"}, std::vector<std::string>{}}) {
    SCOPED_TRACE(trailing.empty() ? "resources last" : "relocations after the resources");
    PeFixture fixture;
    fixture.trailing_sections = trailing;
    std::string stub = fixture.Build();
    ImageFiles files;
    std::string out = files.Rewrite(files.Save(stub));

    ExpectConsistentLayout(out);
    EXPECT_EQ(files.Resources(out), Flatten(fixture.resources));
    EXPECT_EQ(FixedHeaderPart(out), FixedHeaderPart(stub))
        << "entry point, flags, DllCharacteristics";
    std::vector<Section> before = SectionsOf(stub), after = SectionsOf(out);
    // These sections lie before the resources, so neither their addresses nor their file offsets
    // may move: code and data refer to each other by address.
    for (const char* name : {".text", ".data", ".bss"}) {
      const Section &old_section = Named(before, name), &new_section = Named(after, name);
      EXPECT_EQ(new_section.virtual_address, old_section.virtual_address) << name;
      EXPECT_EQ(new_section.raw_offset, old_section.raw_offset) << name;
      EXPECT_EQ(new_section.data, old_section.data) << name;
    }
    if (!trailing.empty()) {
      const Section& relocations = Named(after, ".reloc");
      EXPECT_EQ(relocations.virtual_address, Named(before, ".rsrc").virtual_address)
          << "the relocations take the old resources' place";
      EXPECT_EQ(relocations.data, Named(before, ".reloc").data);
      // The directory entry must follow the section to its new address. The size stays, as the
      // table itself is moved unchanged.
      EXPECT_EQ(U32At(out, FixtureDirectoryOffset(5)), relocations.virtual_address);
      EXPECT_EQ(U32At(out, FixtureDirectoryOffset(5) + 4),
                U32At(stub, FixtureDirectoryOffset(5) + 4));
    }
  }
}

TEST(PeWriterTest, PayloadIsAddedOnceAndReplacedOnTheNextWrap) {
  PeFixture fixture;
  ImageFiles files;
  std::string stub = files.Save(fixture.Build());
  std::string first(70001, 'a'), second = "the second payload";
  ResourceBytes first_bytes = files.InFile(first), second_bytes = files.InFile(second);
  auto put = [](const ResourceBytes& bytes) {
    // The returned function holds only a reference, so the ResourceBytes must live until the
    // rewrite is done; both are locals of the test.
    return [&bytes](ResourceTree& tree) { testing::PutPayload(tree, bytes); };
  };

  std::string wrapped = files.Rewrite(stub, put(first_bytes));
  std::string rewrapped = files.Rewrite(files.Save(wrapped), put(second_bytes));

  ExpectConsistentLayout(wrapped);
  std::vector<FlatResource> expected = Flatten(fixture.resources);
  // One entry is expected, not two: a payload left over from the first wrap would show up as an
  // extra element or as the wrong bytes.
  expected.insert(expected.begin(), {"\"DAT\"/\"MARLUNE\"/1033", 0, second});
  EXPECT_EQ(files.Resources(rewrapped), expected);
  // The first payload has 70001 bytes and the second 18, so byte equality also shows that nothing
  // of the longer one remains in sizes or padding.
  EXPECT_EQ(rewrapped, files.Rewrite(stub, put(second_bytes)))
      << "wrapping a wrapped program equals wrapping the stub";
}

TEST(PeWriterTest, LargePayloadIsCopiedWhole) {
  PeFixture fixture;
  ImageFiles files;
  std::string payload(3 * (1 << 20) + 5, '\0');  // several copy pieces, odd size
  // Takes bits 24 to 31 of the product, so neighbouring bytes differ: index 1 gives 0x9E and index
  // 2 gives 0x3C. A piece that is dropped, repeated or out of place then changes the content,
  // which a constant fill would hide.
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 2654435761u >> 24);
  ResourceBytes bytes = files.InFile(payload);
  std::string out = files.Rewrite(files.Save(fixture.Build()),
                                  [&](ResourceTree& tree) { testing::PutPayload(tree, bytes); });
  ExpectConsistentLayout(out);
  std::vector<FlatResource> resources = files.Resources(out);
  // The payload comes first because its type is a name that sorts ahead of the fixture's types;
  // element 2 of the tuple holds the bytes.
  EXPECT_EQ(std::get<2>(resources.front()), payload);
}

}  // namespace
}  // namespace kelvo
