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
size_t ResourceSection(const std::string& image) {
  // Section 3 is .rsrc, after .text, .data and .bss, and the field at +20 of its header is its
  // file offset. This holds only for a PE32 fixture that has resources; by default the result is
  // 0xa00.
  return U32At(image, kFixtureSectionTable + 40 * 3 + 20);
}
// An entry is 8 bytes after the table's 16-byte header: first the name or number, then the target.
// The name field is therefore 4 bytes before what this returns.
size_t TargetField(const std::string& image, uint32_t table, int index) {
  return ResourceSection(image) + table + 16 + 8 * index + 4;
}
// Drops the high bit that marks a subdirectory, so the result can be passed on as the next table,
// or used as the offset of a data entry.
uint32_t Target(const std::string& image, uint32_t table, int index) {
  return U32At(image, TargetField(image, table, index)) & 0x7fffffff;
}
size_t SectionHeader(int index) { return kFixtureSectionTable + 40 * index; }

// File offsets of all data entries, depth first.
std::vector<size_t> DataEntries(const std::string& image) {
  std::vector<size_t> entries;
  // Levels 0, 1 and 2 are types, names and languages; only a language's target is a data entry.
  // The word at +12 holds the count of named entries in its low half and of numbered ones in its
  // high half.
  std::function<void(uint32_t, int)> walk = [&](uint32_t table, int level) {
    uint32_t counts = U32At(image, ResourceSection(image) + table + 12);
    for (uint32_t i = 0; i < (counts & 0xffff) + (counts >> 16); ++i) {
      uint32_t target = Target(image, table, static_cast<int>(i));
      if (level < 2)
        walk(target, level + 1);
      else
        entries.push_back(ResourceSection(image) + target);
    }
  };
  walk(0, 0);
  return entries;
}

// Every data entry pointing at the first one's data, made as large as the
// section lets it be.
void ShareData(std::string& b) {
  std::vector<size_t> entries = DataEntries(b);
  uint32_t rva = U32At(b, entries[0]);
  // What is left of the section from the first data on. That data lies before all other data, so
  // this is the largest size that still stays inside the section. By default it is 2768 - 48 =
  // 2720 bytes, and six such entries claim 16320 bytes of a 6144-byte file.
  uint32_t size = U32At(b, SectionHeader(3) + 8) - (rva - U32At(b, SectionHeader(3) + 12));
  for (size_t entry : entries) {
    SetU32At(b, entry, rva);
    SetU32At(b, entry + 4, size);
  }
}

// A type with a long name whose names are all that same long name.
void ShareLongName(PeFixture& f) {
  // All thirty resources have the same type, so the encoder stores the long name once, for a
  // single root entry. The one-letter names ascend from A, which keeps the table in order.
  f.resources.clear();
  for (char16_t i = 0; i < 30; ++i)
    f.resources.push_back({ResourceId::Name(std::u16string(1500, u'L')),
                           ResourceId::Name(std::u16string(1, u'A' + i)), 0x409, 0, "x"});
}
void PointNamesAtTheTypeName(std::string& b) {
  // Taken with its high bit, which marks a name, so it can be copied unchanged into other name
  // fields.
  uint32_t type_name = U32At(b, ResourceSection(b) + 16);
  for (int i = 0; i < 30; ++i) SetU32At(b, TargetField(b, Target(b, 0, 0), i) - 4, type_name);
}

// The fixture laid out anew for a section alignment of 128 KiB: an image
// Windows loads, but one the rewrite would pad to large sizes.
void AlignTo128KiB(std::string& b) {
  // Each section fits in one step of 0x20000, so section i goes to 0x20000 * (i + 1) and the image
  // ends at 0xc0000. Directories 2 and 5 have to follow .rsrc to 0x80000 and .reloc to 0xa0000.
  // Moving everything together keeps the sections aligned and without gaps, so that the alignment
  // itself is what gets refused.
  constexpr uint32_t kAlignment = 0x20000;
  SetU32At(b, kFixtureOptionalHeader + 32, kAlignment);
  for (int i = 0; i < 5; ++i) SetU32At(b, SectionHeader(i) + 12, kAlignment * (i + 1));
  SetU32At(b, kFixtureOptionalHeader + 56, kAlignment * 6);
  SetU32At(b, FixtureDirectoryOffset(2), kAlignment * 4);
  SetU32At(b, FixtureDirectoryOffset(5), kAlignment * 5);
}

// A case can act at two moments: change_fixture runs before Build, which then lays out a
// consistent image, and change_bytes damages the finished bytes.
struct BadImage {
  const char* label;
  std::function<void(PeFixture&)> change_fixture;
  std::function<void(std::string&)> change_bytes;
  const char* message;  // a part of the expected message
};

// What the container tool does with a stub before it writes anything.
void ReadAsStub(const std::string& path) {
  // The steps go from headers to resources, and a refusal may come from any of them. The results
  // are dropped, as only the exception matters here.
  File file = File::OpenDenyWrite(path);
  PeImage image = PeImage::Read(file);
  CheckResourcesReplaceable(image);
  ReadResourceTree(file, image);
}

TEST(PeImageTest, RefusesImagesItCannotRewriteSayingWhy) {
  // Generic, so that it fits both kinds of change.
  auto none = [](auto&) {};
  // Root entry 0 is the named type PNGX, entry 1 is type 3 and entry 2 is type 16; the cases that
  // damage the directory pick their targets by these indexes. Each change should leave the earlier
  // checks satisfied, or another message than the expected one would come out.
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
      {"signed", none,
       [](std::string& b) {
         // The size is read before the 16 bytes are appended, so the directory names exactly the
         // place where they will stand.
         SetU32At(b, FixtureDirectoryOffset(4), static_cast<uint32_t>(b.size()));
         SetU32At(b, FixtureDirectoryOffset(4) + 4, 16);
         b += std::string(16, 's');
       },
       "carries an Authenticode signature; wrapping would break it. Sign the setup program after "
       "wrapping"},
      {"overlay", none, [](std::string& b) { b += std::string(100, 'o'); },
       "has 100 bytes after its last section"},
      {"a section after the resources",
       [](PeFixture& f) {
         // .reloc alone after the resources is accepted, as the plain fixture shows; .extra is
         // what brings the refusal.
         f.trailing_sections = {".reloc", ".extra"};
       },
       none, "section \".extra\" follows the resource section and cannot be moved"},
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
         // Two steps down from the root, through the type table and then its first name, lead to
         // the language table. Its first target is the data entry, whose first field is the RVA.
         uint32_t name_table = Target(b, Target(b, 0, 0), 0);
         SetU32At(b, ResourceSection(b) + Target(b, name_table, 0), 0x7fff0000);
       },
       "the data of resource \"PNGX\"/\"LOGO\"/0 (301 bytes at RVA 0x7fff0000) lies outside"},
      // Inputs a small file could use to make the rewrite write or hold
      // gigabytes.
      {"aligned to 2 GiB", none,
       [](std::string& b) { SetU32At(b, kFixtureOptionalHeader + 32, 0x80000000); },
       "section \".text\" (0x1000 to 0x80001000) does not start on a multiple of the section "
       "alignment (0x80000000)"},
      {"aligned to 128 KiB", none, AlignTo128KiB,
       "has a section alignment of 0x20000; only images aligned to at most 64 KiB"},
      {"two sections claim the base relocations",
       [](PeFixture& f) {
         f.trailing_sections = {".reloc", ".reloc"};
       },
       [](std::string& b) {
         // Puts the second .reloc at the first one's address, 0x5000. Build left the directory
         // naming the second, at 0x6000, so it is brought along and now fits both sections.
         SetU32At(b, SectionHeader(5) + 12, U32At(b, SectionHeader(4) + 12));
         SetU32At(b, FixtureDirectoryOffset(5), U32At(b, SectionHeader(4) + 12));
       },
       "section \".reloc\" (0x5000 to 0x6000) overlaps section \".reloc\" (0x5000 to 0x6000)"},
      {"resources sharing their data", none, ShareData,
       "is shared: the names and data of all entries come to more bytes than the file has"},
      {"names sharing one long name", ShareLongName, PointNamesAtTheTypeName,
       "damaged resource directory: a name is shared"},
  };
  for (const BadImage& bad : cases) {
    SCOPED_TRACE(bad.label);
    // A fresh fixture for each case, so that no change carries over into the next.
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
      // Only a part of the message is compared, but the path must be in it too, so that a user
      // with several files knows which one was refused.
      EXPECT_NE(error.Message().find(bad.message), std::string::npos) << error.Message();
      EXPECT_NE(error.Message().find(path), std::string::npos)
          << "names the file: " << error.Message();
    }
  }
}

// The fixture's sections, one page each: .text 0x1000, .data 0x2000, .bss
// 0x3000, .rsrc 0x4000, .reloc 0x5000; SizeOfImage 0x6000.
void SetAddress(std::string& b, int section, uint32_t rva) {
  // Changes the section header alone. Directories and resource data entries keep their old
  // addresses, which does not matter to tests that only read the headers.
  SetU32At(b, SectionHeader(section) + 12, rva);
}
void SetSizeOfImage(std::string& b, uint32_t size) {
  SetU32At(b, kFixtureOptionalHeader + 56, size);
}

TEST(PeImageTest, RefusesSectionTablesWindowsWouldNotLoad) {
  struct BadTable {
    const char* label;
    std::function<void(std::string&)> change;
    const char* message;
  };
  // Some changes break several rules at once, and the message fixes which one is reported: .bss
  // moved to 0x5000 is also out of order, yet the overlap is expected. The gap case raises
  // SizeOfImage to 0x7000 as well, so that only the gap is wrong. A size of 0x1001 takes a second
  // page, so .data then reaches 0x4000, and 0x5fff is one byte short of the last section's end.
  const BadTable cases[] = {
      {"a section moved onto a later one", [](std::string& b) { SetAddress(b, 2, 0x5000); },
       "section \".reloc\" (0x5000 to 0x6000) overlaps section \".bss\" (0x5000 to 0x6000) in "
       "memory"},
      {"a section reaching into the next",
       [](std::string& b) { SetU32At(b, SectionHeader(1) + 8, 0x1001); },
       "section \".bss\" (0x3000 to 0x4000) overlaps section \".data\" (0x2000 to 0x4000) in "
       "memory"},
      {"a section inside the headers", [](std::string& b) { SetAddress(b, 0, 0); },
       "section \".text\" (0x0 to 0x1000) overlaps the headers (0x0 to 0x1000) in memory"},
      {"two sections swapped",
       [](std::string& b) { SetAddress(b, 1, 0x3000), SetAddress(b, 2, 0x2000); },
       "section \".bss\" (0x2000 to 0x3000) comes after section \".data\" (0x3000 to 0x4000) in "
       "the section table: sections must be in ascending order of address"},
      {"a gap between sections",
       [](std::string& b) { SetAddress(b, 4, 0x6000), SetSizeOfImage(b, 0x7000); },
       "section \".reloc\" (0x6000 to 0x7000) does not start where section \".rsrc\" (0x4000 "
       "to 0x5000) ends: sections must follow each other without a gap"},
      {"a section off the alignment", [](std::string& b) { SetAddress(b, 2, 0x3010); },
       "section \".bss\" (0x3010 to 0x4010) does not start on a multiple of the section "
       "alignment (0x1000)"},
      {"SizeOfImage too small", [](std::string& b) { SetSizeOfImage(b, 0x5fff); },
       "section \".reloc\" (0x5000 to 0x6000) ends past SizeOfImage (0x5fff)"},
      {"SizeOfImage past the last section", [](std::string& b) { SetSizeOfImage(b, 0x7000); },
       "SizeOfImage (0x7000) is not where the last section ends (0x6000)"},
      {"a section's data inside the headers",
       [](std::string& b) { SetU32At(b, SectionHeader(0) + 20, 0x200); },
       "section \".text\" (0x1000 to 0x2000) has its data at file offset 0x200, inside the "
       "headers (0x0 to 0x400)"},
      {"aligned below the page with data away from its address",
       [](std::string& b) { SetU32At(b, kFixtureOptionalHeader + 32, 0x200); },
       "section \".text\" (0x1000 to 0x1400) has its data at file offset 0x400: with a section "
       "alignment below the page size (0x200), each section's data must be at its address"},
  };
  for (const BadTable& bad : cases) {
    SCOPED_TRACE(bad.label);
    std::string bytes = PeFixture().Build();
    bad.change(bytes);
    testing::ImageFiles files;
    std::string path = files.Save(bytes);
    File file = File::OpenDenyWrite(path);
    try {
      // Only the headers are read here: these refusals must come from PeImage::Read itself, before
      // any resource is looked at.
      PeImage::Read(file);
      ADD_FAILURE() << "accepted";
    } catch (const EBadImage& error) {
      // Stricter than in the test above: the quoted path, the common wording and the case's own
      // text must follow one another directly.
      std::string expected = "\"" + path + "\" is not a program Windows can load: " + bad.message;
      EXPECT_NE(error.Message().find(expected), std::string::npos) << error.Message();
    }
  }
}

// The counterpart to the refusals: were the untouched fixture refused as well, the cases above
// would not show that their changes are the cause.
TEST(PeImageTest, AcceptsTheFixtureAsItIs) {
  testing::ImageFiles files;
  EXPECT_NO_THROW(ReadAsStub(files.Save(PeFixture().Build())));
}

}  // namespace
}  // namespace kelvo
