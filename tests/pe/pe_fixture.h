// Small PE32 images built here byte by byte, independent of the code under
// test: the section layout GNU ld gives a mingw program (.text, .data,
// .bss, .rsrc, .reloc) and a resource section laid out unlike the writer's
// (the data right after the root, the tables breadth first, the names last).
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "pe/resource_tree.h"

namespace kelvo::testing {

struct FixtureResource {
  ResourceId type;
  ResourceId name;
  uint16_t language;
  uint32_t code_page;
  std::string bytes;
};

// Where the built image keeps its headers' fields.
inline constexpr size_t kFixturePeOffset = 0x80;
inline constexpr size_t kFixtureCharacteristics = kFixturePeOffset + 22;
inline constexpr size_t kFixtureOptionalHeader = kFixturePeOffset + 24;
inline constexpr size_t kFixtureSubsystem = kFixtureOptionalHeader + 68;
inline constexpr size_t kFixtureChecksumOffset = kFixtureOptionalHeader + 64;
inline constexpr size_t kFixtureSectionTable = kFixtureOptionalHeader + 224;
inline size_t FixtureDirectoryOffset(int index) { return kFixtureOptionalHeader + 96 + 8 * index; }

struct PeFixture {
  PeFixture();

  std::vector<FixtureResource> resources;  // sorted as the loader needs; none: no .rsrc
  // Sections after .rsrc; ".reloc" holds the base relocations.
  std::vector<std::string> trailing_sections = {".reloc"};
  // A 64-bit (PE32+) image: its optional header is wider, so the offsets
  // below (kFixtureSectionTable, FixtureDirectoryOffset) are a PE32 image's.
  bool pe32_plus = false;
  uint32_t code_bytes = 0x2f1;  // of .text, the first section

  // Adds the resources that mark the setup program (setup/setup_marks.h).
  PeFixture& WithSetupProgramMarks();
  std::string Build() const;
};

// Resources as a flat list, for comparisons: "TYPE/NAME/LANGUAGE",
// code page and bytes.
using FlatResource = std::tuple<std::string, uint32_t, std::string>;
std::vector<FlatResource> Flatten(const ResourceTree& tree);
std::vector<FlatResource> Flatten(const std::vector<FixtureResource>& resources);

// The classic checksum algorithm, one 16-bit word at a time with the carry
// folded back after every addition, over `bytes` with the field at
// `field_offset` counted as zero.
uint32_t ReferenceChecksum(const std::string& bytes, size_t field_offset);

uint32_t U32At(const std::string& bytes, size_t offset);
void SetU32At(std::string& bytes, size_t offset, uint32_t value);
void SetU16At(std::string& bytes, size_t offset, uint16_t value);

}  // namespace kelvo::testing
