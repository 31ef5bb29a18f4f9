// Images the resource rewrite must refuse, each with a message that says
// what is wrong.
#include <gtest/gtest.h>

#include <functional>

#include "tests/pe/pe_test_support.h"

namespace kelvo {
namespace {

using testing::FixtureDirectoryOffset;
using testing::kFixtureOptionalHeader;
using testing::kFixtureSectionTable;
using testing::PeFixture;
using testing::SetU32At;
using testing::U32At;

// File offset of the resource section (the root table), and of the target
// field of entry `index` in the table at `table` (an offset in the section).
size_t ResourceSection(const std::string& image) { return U32At(image, kFixtureSectionTable + 40 * 3 + 20); }
size_t TargetField(const std::string& image, uint32_t table, int index) {
  return ResourceSection(image) + table + 16 + 8 * index + 4;
}
uint32_t Target(const std::string& image, uint32_t table, int index) {
  return U32At(image, TargetField(image, table, index)) & 0x7fffffff;
}

struct BadImage {
  const char* label;
  std::function<void(PeFixture&)> change_fixture;
  std::function<void(std::string&)> change_bytes;
  const char* message;  // a part of the expected message
};

// What the container tool does with a stub before it writes anything.
void ReadAsStub(const std::string& path) {
  File file = File::OpenDenyWrite(path);
  PeImage image = PeImage::Read(file);
  CheckResourcesReplaceable(image);
  ReadResourceTree(file, image);
}

TEST(PeImageTest, RefusesImagesItCannotRewriteSayingWhy) {
  auto none = [](auto&) {};
  const BadImage cases[] = {
      {"a text file", none, [](std::string& b) { b = "just some text, not a program"; },
       "is not a PE file (no MZ header)"},
      {"an empty file", none, [](std::string& b) { b.clear(); }, "is not a PE file"},
      {"a DOS program", none, [](std::string& b) { SetU32At(b, 0x3c, 0x200); },
       "is not a PE file (no PE signature at offset 0x200)"},
      {"cut inside the headers", none, [](std::string& b) { b.resize(0x100); },
       "is truncated: its PE headers end early"},
      {"cut inside the DOS header", none, [](std::string& b) { b.resize(40); }, "is truncated"},
      {"cut inside a section", none, [](std::string& b) { b.resize(0x500); },
       "is truncated: the data of section \".text\" ends at 0x800"},
      {"64-bit", none, [](std::string& b) { testing::SetU16At(b, kFixtureOptionalHeader, 0x20b); },
       "is a 64-bit (PE32+) image; only 32-bit (PE32) images are supported"},
      {"no resources", [](PeFixture& f) { f.resources.clear(); }, none, "has no resource section"},
      {"signed",
       none,
       [](std::string& b) {
         SetU32At(b, FixtureDirectoryOffset(4), static_cast<uint32_t>(b.size()));
         SetU32At(b, FixtureDirectoryOffset(4) + 4, 16);
         b += std::string(16, 's');
       },
       "carries an Authenticode signature; wrapping would break it. Sign the setup program after "
       "wrapping"},
      {"overlay", none, [](std::string& b) { b += std::string(100, 'o'); },
       "has 100 bytes after its last section"},
      {"a section after the resources",
       [](PeFixture& f) { f.trailing_sections = {".reloc", ".extra"}; }, none,
       "section \".extra\" follows the resource section and cannot be moved"},
      {"directory past the section's end", none,
       [](std::string& b) { SetU32At(b, TargetField(b, 0, 0), 0x80000000 | 0x7ff0); },
       "damaged resource directory: the directory of \"PNGX\" runs past the section's end at "
       "offset 0x7ff0"},
      {"data at the type level", none,
       [](std::string& b) { SetU32At(b, TargetField(b, 0, 1), Target(b, 0, 1)); },
       "the type 3 of the root holds data above the language level"},
      {"a directory shared by two types", none,
       [](std::string& b) { SetU32At(b, TargetField(b, 0, 2), 0x80000000 | Target(b, 0, 1)); },
       "the directory of 16 is shared with another entry"},
      {"data outside the file", none,
       [](std::string& b) {
         uint32_t name_table = Target(b, Target(b, 0, 0), 0);
         SetU32At(b, ResourceSection(b) + Target(b, name_table, 0), 0x7fff0000);
       },
       "the data of resource \"PNGX\"/\"LOGO\"/0 (301 bytes at RVA 0x7fff0000) lies outside"},
  };
  for (const BadImage& bad : cases) {
    SCOPED_TRACE(bad.label);
    PeFixture fixture;
    bad.change_fixture(fixture);
    std::string bytes = fixture.Build();
    bad.change_bytes(bytes);
    testing::ImageFiles files;
    std::string path = files.Save(bytes);
    try {
      ReadAsStub(path);
      ADD_FAILURE() << "accepted";
    } catch (const EBadImage& error) {
      EXPECT_NE(error.Message().find(bad.message), std::string::npos) << error.Message();
      EXPECT_NE(error.Message().find(path), std::string::npos) << "names the file: " << error.Message();
    }
  }
}

TEST(PeImageTest, AcceptsTheFixtureAsItIs) {
  testing::ImageFiles files;
  EXPECT_NO_THROW(ReadAsStub(files.Save(PeFixture().Build())));
}

}  // namespace
}  // namespace kelvo
