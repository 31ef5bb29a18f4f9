/*
 * Builds small PE images in memory and supplies the byte helpers with which tests read, damage and
 * compare them. Build writes the headers into a zeroed block, then appends the sections one by
 * one, taking each file offset from the image's size so far and each address from a running
 * counter. The resource section is encoded inside that loop, because its data entries hold
 * addresses that depend on where the section lands. Totals and the checksum are written after the
 * loop, once every section is in place. Flatten brings the fixture's resources and a parsed tree
 * to the same form, so that a test can compare them directly.
 */
#include "tests/pe/pe_fixture.h"

#include <algorithm>

#include "setup/setup_marks.h"

namespace kelvo::testing {
namespace {

// Build depends on these: the headers' size must be a multiple of the file alignment, and the
// section table must fit in it. From 0x178 on there is room for 16 section headers of 40 bytes in
// a PE32 image, or 15 in a PE32+ one.
constexpr uint32_t kFileAlignment = 0x200;
constexpr uint32_t kSectionAlignment = 0x1000;
constexpr uint32_t kHeadersSize = 0x400;
constexpr uint32_t kCode = 0x60000020;
constexpr uint32_t kData = 0xc0000040;
constexpr uint32_t kReadOnlyData = 0x42000040;
constexpr uint32_t kUninitialized = 0xc0000080;

// Rounds up; an exact multiple, zero included, stays as it is. Align(0x2f1, 0x200) is 0x400.
uint32_t Align(uint32_t value, uint32_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

// Repeatable filler that differs between seeds: seed 1 begins 7, 38, 69. The bytes repeat only
// after 251, so data read from a slightly wrong offset does not compare equal.
std::string Pattern(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + seed * 7) % 251);
  return bytes;
}

// Keeps the low 16 bits and drops the rest without a word; Entry relies on this when it updates a
// count.
void Put16(std::string& b, size_t at, uint32_t v) { SetU16At(b, at, static_cast<uint16_t>(v)); }

// Hand-made resource section: root table, data, type tables, name tables,
// data entries, names.
class ResourceEncoder {
 public:
  // Keeps a reference to the list and pointers to its elements, so the list must outlive the
  // encoder and not change meanwhile.
  ResourceEncoder(const std::vector<FixtureResource>& resources, uint32_t section_rva)
      : resources_(resources), rva_(section_rva) {
    for (const FixtureResource& r : resources) {
      // Only the last group is compared, so equal types, and equal names within a type, must be
      // neighbours in the list. Unsorted input would give the same type two root entries.
      if (types_.empty() || !(types_.back().id == r.type)) types_.push_back({r.type, {}, {}});
      std::vector<Group>& names = types_.back().children;
      if (names.empty() || !(names.back().id == r.name)) names.push_back({r.name, {}, {}});
      names.back().leaves.push_back(&r);
    }
  }

  // Works in two passes: space for all tables is reserved first, so that each entry's target is
  // known when the entries are filled in. Offsets count from the start of the section. With the
  // default four types the root takes 16 + 4 * 8 = 48 bytes, and the first resource's data begins
  // at 48.
  std::string Encode() {
    uint32_t root = Reserve(types_.size());  // the directory's address is the root's
    std::vector<uint32_t> data_offsets;
    for (const FixtureResource& r : resources_) {
      data_offsets.push_back(static_cast<uint32_t>(out_.size()));
      out_ += r.bytes;
      out_.resize(Align(static_cast<uint32_t>(out_.size()), 4));
    }
    std::vector<uint32_t> type_tables, name_tables;
    for (const Group& type : types_) type_tables.push_back(Reserve(type.children.size()));
    for (const Group& type : types_)
      for (const Group& name : type.children) name_tables.push_back(Reserve(name.leaves.size()));
    uint32_t data_entries = static_cast<uint32_t>(out_.size());
    out_.resize(out_.size() + 16 * resources_.size());

    // Grouping kept the list's order, so these running counters match data_offsets and
    // name_tables, which were filled in that same order.
    size_t leaf = 0, name_index = 0;
    for (size_t t = 0; t < types_.size(); ++t) {
      // The high bit of a target says that it leads to another table; a language entry leaves it
      // clear, as its target is a data entry.
      Entry(root, t, types_[t].id, 0x80000000 | type_tables[t]);
      for (size_t n = 0; n < types_[t].children.size(); ++n) {
        const Group& name = types_[t].children[n];
        uint32_t table = name_tables[name_index++];
        Entry(type_tables[t], n, name.id, 0x80000000 | table);
        for (size_t l = 0; l < name.leaves.size(); ++l, ++leaf) {
          uint32_t entry = data_entries + 16 * static_cast<uint32_t>(leaf);
          Entry(table, l, ResourceId::Number(name.leaves[l]->language), entry);
          // Unlike the offsets in the tables, a data entry holds an RVA, hence the section's own
          // address is added.
          SetU32At(out_, entry, rva_ + data_offsets[leaf]);
          SetU32At(out_, entry + 4, static_cast<uint32_t>(name.leaves[l]->bytes.size()));
          SetU32At(out_, entry + 8, name.leaves[l]->code_page);
        }
      }
    }
    // Names go last, one copy per entry even when two are equal. Each is a count of UTF-16 units
    // and then the units, with no terminator: "LOGO" takes 2 + 8 = 10 bytes.
    for (const auto& [field, id] : names_) {
      SetU32At(out_, field, 0x80000000 | static_cast<uint32_t>(out_.size()));
      size_t at = out_.size();
      out_.resize(at + 2 + 2 * id.name.size());
      Put16(out_, at, static_cast<uint32_t>(id.name.size()));
      for (size_t i = 0; i < id.name.size(); ++i) Put16(out_, at + 2 + 2 * i, id.name[i]);
    }
    return out_;
  }

 private:
  // Serves two levels: a type fills only children, a name only leaves.
  struct Group {
    ResourceId id;
    std::vector<Group> children;
    std::vector<const FixtureResource*> leaves;
  };

  // Appends a zeroed table, 16 bytes of header and 8 per entry, and returns its offset. Entry
  // later writes into this space and does not enlarge it.
  uint32_t Reserve(size_t entries) {
    uint32_t at = static_cast<uint32_t>(out_.size());
    out_.resize(out_.size() + 16 + 8 * entries);
    return at;
  }

  // Entry `index` of the table at `table`; counts named entries as it goes
  // (they come first).
  void Entry(uint32_t table, size_t index, const ResourceId& id, uint32_t target) {
    size_t field = table + 16 + 8 * index;
    if (id.named) {
      names_.emplace_back(field, id);
      // The read at +12 takes in both counts, named in the low half and numbered in the high half.
      // Put16 cuts the sum back to the named count.
      Put16(out_, table + 12, U32At(out_, table + 12) + 1);
    } else {
      SetU32At(out_, field, id.number);
      // The shift picks the numbered count out of the same 32 bits.
      Put16(out_, table + 14, (U32At(out_, table + 12) >> 16) + 1);
    }
    SetU32At(out_, field + 4, target);
  }

  const std::vector<FixtureResource>& resources_;
  uint32_t rva_;
  std::vector<Group> types_;
  std::vector<std::pair<size_t, ResourceId>> names_;  // name fields to fill
  std::string out_;
};

struct Section {
  std::string name;
  uint32_t characteristics;
  std::string data;
  uint32_t virtual_size = 0;  // when it has no data
};

}  // namespace

// The order matters to the encoder: named types first, then numbers ascending, with equal types
// and names side by side. Resource 16/1 comes in two languages, and sizes such as 301 that are not
// multiples of 4 exercise the padding.
PeFixture::PeFixture() {
  resources = {
      {ResourceId::Name(u"PNGX"), ResourceId::Name(u"LOGO"), 0, 0, Pattern(301, 1)},
      {ResourceId::Number(3), ResourceId::Number(1), 0x409, 0, Pattern(744, 2)},
      {ResourceId::Number(3), ResourceId::Number(2), 0x409, 0, Pattern(1128, 3)},
      {ResourceId::Number(16), ResourceId::Number(1), 0x409, 1252, Pattern(90, 4)},
      {ResourceId::Number(16), ResourceId::Number(1), 0x809, 1252, Pattern(91, 5)},
      {ResourceId::Number(24), ResourceId::Number(1), 0x409, 0, "<assembly/>"},
  };
}

PeFixture& PeFixture::WithSetupProgramMarks() {
  unsigned seed = 20;
  for (const ResourceMark& mark : kSetupProgramMarks)
    resources.push_back({ResourceId::Number(mark.type), ResourceId::Number(mark.id), 0x409, 0,
                         Pattern(60, seed++)});
  // The marks were added at the end, so the order has to be restored before encoding. A stable
  // sort keeps the languages of one type and name in the order they had.
  std::stable_sort(resources.begin(), resources.end(),
                   [](const FixtureResource& a, const FixtureResource& b) {
                     return a.type < b.type || (a.type == b.type && a.name < b.name);
                   });
  return *this;
}

std::string PeFixture::Build() const {
  std::vector<Section> sections = {
      {".text", kCode, Pattern(code_bytes, 10)},
      {".data", kData, Pattern(0x123, 11)},
      {".bss", kUninitialized, "", 0x80},
  };
  // The data stays empty until the section's address is known. Without resources the section is
  // left out, and those after it move up one place in the section table.
  if (!resources.empty()) sections.push_back({".rsrc", kData, ""});
  for (const std::string& name : trailing_sections)
    sections.push_back({name, name == ".reloc" ? kReadOnlyData : kData, Pattern(0x4c, 12)});

  // PE32+ has an 8-byte ImageBase (at 24 instead of 28) and 8-byte stack
  // and heap sizes, so its data directories begin 16 bytes later.
  const uint32_t wider = pe32_plus ? 16 : 0;
  std::string image(kHeadersSize, '\0');
  image[0] = 'M', image[1] = 'Z';
  SetU32At(image, 0x3c, kFixturePeOffset);
  SetU32At(image, kFixturePeOffset, 0x00004550);
  Put16(image, kFixturePeOffset + 4, pe32_plus ? 0x8664 : 0x14c);
  Put16(image, kFixturePeOffset + 6, static_cast<uint32_t>(sections.size()));
  Put16(image, kFixturePeOffset + 20, 224 + wider);
  Put16(image, kFixtureCharacteristics, pe32_plus ? 0x0022 : 0x0102);
  const size_t opt = kFixtureOptionalHeader;
  Put16(image, opt, pe32_plus ? 0x20b : 0x10b);
  SetU32At(image, opt + 16, 0x1000);  // entry point
  SetU32At(image, opt + (pe32_plus ? 24 : 28), 0x400000);
  SetU32At(image, opt + 32, kSectionAlignment);
  SetU32At(image, opt + 36, kFileAlignment);
  Put16(image, opt + 40, 4);
  Put16(image, opt + 48, 4);
  SetU32At(image, opt + 60, kHeadersSize);
  Put16(image, kFixtureSubsystem, 2);  // GUI
  Put16(image, opt + 70, 0x140);       // dynamic base, NX compatible
  SetU32At(image, opt + 72, 0x200000);
  SetU32At(image, opt + 92 + wider, 16);
  // The header's offsets are those of a PE32 image, so the 16 extra bytes are added here.
  auto directory_at = [&](int index) { return FixtureDirectoryOffset(index) + wider; };

  // The headers take the first page, so sections start at 0x1000. The default ones take a page
  // each and end at 0x6000.
  uint32_t va = kSectionAlignment, initialized = 0;
  for (size_t i = 0; i < sections.size(); ++i) {
    Section& s = sections[i];
    if (s.name == ".rsrc") s.data = ResourceEncoder(resources, va).Encode();
    uint32_t size = static_cast<uint32_t>(s.data.size());
    uint32_t raw_size = Align(size, kFileAlignment);
    // .bss has no bytes in the file: its raw size and file offset are 0, but its 0x80 bytes still
    // take up a page in memory.
    uint32_t virtual_size = size ? size : s.virtual_size;
    size_t header = kFixtureSectionTable + wider + 40 * i;
    // The field has 8 bytes; a shorter name is followed by the zeros already there.
    image.replace(header, s.name.size(), s.name);
    SetU32At(image, header + 8, virtual_size);
    SetU32At(image, header + 12, va);
    SetU32At(image, header + 16, raw_size);
    // Must be read before the data is appended below. .text lands at 0x400 and is padded to 0x400
    // bytes, so .data follows at 0x800.
    SetU32At(image, header + 20, size ? static_cast<uint32_t>(image.size()) : 0);
    SetU32At(image, header + 36, s.characteristics);
    // With two sections named .reloc, the directory ends up naming the later one.
    int directory = s.name == ".rsrc" ? 2 : s.name == ".reloc" ? 5 : -1;
    if (directory >= 0) {
      SetU32At(image, directory_at(directory), va);
      SetU32At(image, directory_at(directory) + 4, size);
    }
    // Bit 0x40 is set in kData and kReadOnlyData, but not in kCode or kUninitialized.
    if (s.characteristics & 0x40) initialized += raw_size;
    image += s.data;
    image.resize(image.size() + raw_size - size);
    va += Align(virtual_size, kSectionAlignment);
  }
  SetU32At(image, opt + 8, initialized);
  SetU32At(image, opt + 56, va);
  // Covers all the other fields, so it has to be written last. A test that changes bytes
  // afterwards leaves it stale.
  SetU32At(image, kFixtureChecksumOffset, ReferenceChecksum(image, kFixtureChecksumOffset));
  return image;
}

// Keeps the tree's order, so a comparison with the other overload also checks how the entries are
// sorted.
std::vector<FlatResource> Flatten(const ResourceTree& tree) {
  std::vector<FlatResource> flat;
  for (const ResourceType& type : tree.types)
    for (const ResourceName& name : type.names)
      for (const ResourceLanguage& language : name.languages)
        flat.emplace_back(
            type.type.Describe() + "/" + name.name.Describe() + "/" + language.language.Describe(),
            language.data.code_page, language.data.bytes.Load());
  return flat;
}

// Must spell its keys as the tree's overload does; the language is plain decimal, so 0x409 becomes
// 1033.
std::vector<FlatResource> Flatten(const std::vector<FixtureResource>& resources) {
  std::vector<FlatResource> flat;
  for (const FixtureResource& r : resources)
    flat.emplace_back(
        r.type.Describe() + "/" + r.name.Describe() + "/" + std::to_string(r.language), r.code_page,
        r.bytes);
  return flat;
}

// A field inside the bytes must start at an even offset, since the words that begin within its
// four bytes are skipped. An offset past the end skips nothing. For the bytes 1, 2, 3 the words
// are 0x0201 and 0x0003, their sum is 0x0204, and adding the length gives 0x0207.
uint32_t ReferenceChecksum(const std::string& bytes, size_t field_offset) {
  uint32_t sum = 0;
  for (size_t i = 0; i < bytes.size(); i += 2) {
    uint32_t low = static_cast<unsigned char>(bytes[i]);
    uint32_t high = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
    if (i >= field_offset && i < field_offset + 4) low = high = 0;
    sum += low | high << 8;
    // Folding each time keeps the sum within 16 bits: 0xffff + 0xffff is 0x1fffe, which folds to
    // 0xffff.
    sum = (sum & 0xffff) + (sum >> 16);
  }
  sum = (sum & 0xffff) + (sum >> 16);
  return sum + static_cast<uint32_t>(bytes.size());
}

// Little-endian, with no bounds check: four bytes must exist at the offset. The cast to unsigned
// char keeps bytes from 0x80 up from being sign-extended into the higher ones.
uint32_t U32At(const std::string& bytes, size_t offset) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[offset + i]);
  return value;
}

// Overwrites in place and never enlarges the string, so the caller must have made room.
void SetU32At(std::string& bytes, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>(value >> (8 * i));
}

void SetU16At(std::string& bytes, size_t offset, uint16_t value) {
  bytes[offset] = static_cast<char>(value);
  bytes[offset + 1] = static_cast<char>(value >> 8);
}

}  // namespace kelvo::testing
