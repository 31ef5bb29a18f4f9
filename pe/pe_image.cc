/*
 * Parses the headers of a PE image and refuses layouts that cannot be used. Read works in a fixed
 * order: ReadHeaders keeps the header bytes and sizes the section list, ReadSectionTable decodes
 * the sections from those bytes, and CheckSectionLayout compares them with each other and with the
 * headers. Later queries are answered from the kept headers and sections, without going back to
 * the source. The bounds checked while reading are what let the accessors index the headers
 * directly.
 */
#include "pe/pe_image.h"

#include <algorithm>

#include "pe/bytes.h"

namespace kelvo {
namespace {

constexpr size_t kDosHeaderSize = 64;
// Where the DOS header holds the file offset of the PE signature.
constexpr size_t kNewHeaderPointer = 0x3c;
constexpr size_t kFileHeaderSize = 20;
// The optional header up to its data directories, and where it counts them.
constexpr size_t kPe32DirectoriesAt = 96;
constexpr size_t kPe32PlusDirectoriesAt = 112;
constexpr size_t kSectionHeaderSize = 40;
constexpr uint16_t kPe32Magic = 0x10b;
constexpr uint16_t kPe32PlusMagic = 0x20b;
constexpr int kMaxDirectories = 16;

// Such a value has a single bit set: 0x200 & 0x1ff is 0, but 0x300 & 0x2ff is 0x200. Zero is ruled
// out separately, as it would pass the bit test.
bool IsPowerOfTwo(uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

}  // namespace

PeImage PeImage::Read(File& file) {
  FileByteSource source(file);
  return Read(source);
}

PeImage PeImage::Read(ByteSource& source) {
  PeImage image;
  image.file_path_ = source.Path();
  image.file_size_ = source.Size();
  if (image.file_size_ < 0) throw EBadImage("Cannot read " + image.QuotedPath());
  image.ReadHeaders(source);
  image.ReadSectionTable();
  image.CheckSectionLayout();
  return image;
}

void PeImage::ReadHeaders(ByteSource& source) {
  const std::string name = QuotedPath();
  const std::string truncated = name + " is truncated: its PE headers end early";
  unsigned char dos[kDosHeaderSize];
  // The two magic bytes are read alone first, so that a short file of another kind is reported as
  // not PE rather than as truncated.
  if (!source.ReadAt(0, dos, 2) || dos[0] != 'M' || dos[1] != 'Z')
    throw EBadImage(name + " is not a PE file (no MZ header)");
  if (!source.ReadAt(0, dos, sizeof dos)) throw EBadImage(truncated);
  uint32_t pe = GetU32(dos + kNewHeaderPointer);
  unsigned char signature[4 + kFileHeaderSize + 2];
  // The signature too is read before the rest, to tell a wrong offset from headers that are cut
  // off.
  if (!source.ReadAt(pe, signature, 4) || GetU32(signature) != 0x00004550)
    throw EBadImage(name + " is not a PE file (no PE signature at offset " + Hex(pe) + ")");
  if (!source.ReadAt(pe, signature, sizeof signature)) throw EBadImage(truncated);
  uint16_t magic = GetU16(signature + 4 + kFileHeaderSize);
  if (magic != kPe32Magic && magic != kPe32PlusMagic)
    throw EBadImage(name + " has an unknown optional header (magic " + Hex(magic) + ")");
  pe32_plus_ = magic == kPe32PlusMagic;
  const size_t directories_at = pe32_plus_ ? kPe32PlusDirectoriesAt : kPe32DirectoriesAt;

  optional_header_ = pe + 4 + kFileHeaderSize;
  directories_ = optional_header_ + directories_at;
  // The optional header's size is declared in the file header. It, not the magic, decides where
  // the section table starts.
  size_t optional_size = GetU16(signature + 4 + 16);
  if (optional_size < directories_at)
    throw EBadImage(name + " has an optional header too short for a " +
                    (pe32_plus_ ? "PE32+" : "PE32") + " image");
  unsigned char optional[kPe32PlusDirectoriesAt];
  // Only the fixed fields are read here. Those used below, at 32, 36, 56 and 60, have the same
  // offsets in PE32 and PE32+.
  if (!source.ReadAt(static_cast<int64_t>(optional_header_), optional, directories_at))
    throw EBadImage(truncated);
  uint32_t headers_size = GetU32(optional + 60);
  section_table_ = optional_header_ + optional_size;
  size_t section_count = GetU16(signature + 4 + 2);
  size_t table_end = section_table_ + kSectionHeaderSize * section_count;
  // Keeps the optional header and every section header inside headers_, which later reads rely on.
  // With the PE signature at 0x80, the optional header starts at 0x98; if it is 0xe0 bytes long,
  // the section table starts at 0x178, and three sections end it at 0x1f0, within a SizeOfHeaders
  // of 0x200.
  if (headers_size > kMaxHeadersSize || table_end > headers_size)
    throw EBadImage(name + " has a section table outside its SizeOfHeaders");
  if (headers_size > file_size_) throw EBadImage(truncated);  // before trusting it to allocate
  headers_.resize(headers_size);
  if (!source.ReadAt(0, headers_.data(), headers_.size())) throw EBadImage(truncated);

  section_alignment_ = GetU32(optional + 32);
  file_alignment_ = GetU32(optional + 36);
  image_size_ = GetU32(optional + 56);
  // AlignUp works only with powers of two, and the modulo in CheckSectionAlignment needs a divisor
  // other than zero.
  if (!IsPowerOfTwo(file_alignment_) || !IsPowerOfTwo(section_alignment_) ||
      section_alignment_ < file_alignment_)
    throw EBadImage(name + " has invalid section or file alignment");
  uint32_t declared = GetU32(optional + directories_at - 4);  // NumberOfRvaAndSizes
  // A larger declared count is cut to 16, not refused. In PE32 all 16 directories need an optional
  // header of at least 96 + 8 * 16 = 224 bytes.
  directory_count_ = static_cast<int>(std::min<uint32_t>(declared, kMaxDirectories));
  if (directories_at + 8 * static_cast<size_t>(directory_count_) > optional_size)
    throw EBadImage(name + " has more data directories than its optional header holds");
  sections_.resize(section_count);
}

void PeImage::ReadSectionTable() {
  for (size_t i = 0; i < sections_.size(); ++i) {
    const unsigned char* header = headers_.data() + SectionHeaderOffset(i);
    PeSection& section = sections_[i];
    // A name that fills all 8 bytes has no terminating zero, so the search stops at the eighth.
    section.name.assign(header, std::find(header, header + 8, 0));
    section.virtual_size = GetU32(header + 8);
    section.virtual_address = GetU32(header + 12);
    section.raw_size = GetU32(header + 16);
    section.raw_offset = GetU32(header + 20);
    section.characteristics = GetU32(header + 36);
    // Without raw data the offset means nothing and is not checked. The sum is taken in 64 bits,
    // as two 32-bit fields could wrap.
    if (section.raw_size > 0 &&
        static_cast<int64_t>(section.raw_offset) + section.raw_size > file_size_)
      throw EBadImage(QuotedPath() + " is truncated: the data of section \"" + section.name +
                      "\" ends at " + Hex(uint64_t{section.raw_offset} + section.raw_size) +
                      ", past the end of the file (" + Hex(file_size_) + ")");
  }
}

void PeImage::CheckSectionLayout() const {
  // All five checks must pass; their order only decides which problem is reported when there are
  // several.
  CheckSectionAlignment();
  CheckSectionData();  // before the order: a low alignment leaves gaps in a page-aligned layout
  CheckNoSectionsOverlap();
  CheckSectionOrder();
  CheckSizeOfImage();
}

void PeImage::CheckSectionAlignment() const {
  for (size_t i = 0; i < sections_.size(); ++i)
    if (sections_[i].virtual_address % section_alignment_ != 0)
      throw Unloadable(Describe(i) + " does not start on a multiple of the section alignment (" +
                       Hex(section_alignment_) + ")");
}

// Sorted by address, so that a section reaching into any later one reaches
// into the next.
void PeImage::CheckNoSectionsOverlap() const {
  std::vector<size_t> by_address(sections_.size());
  for (size_t i = 0; i < by_address.size(); ++i) by_address[i] = i;
  // Stable, so that of two sections at the same address the later one in the table is the one
  // reported.
  std::stable_sort(by_address.begin(), by_address.end(), [this](size_t a, size_t b) {
    return sections_[a].virtual_address < sections_[b].virtual_address;
  });
  std::string reaching = "the headers (0x0 to " + Hex(HeadersEnd()) + ")";
  uint64_t reached = HeadersEnd();
  for (size_t i : by_address) {
    if (sections_[i].virtual_address < reached)
      throw Unloadable(Describe(i) + " overlaps " + reaching + " in memory");
    // `reached` is the highest end so far and `reaching` names its owner, for the message. With an
    // alignment of 0x1000, a section at 0x1000 with 0x1800 bytes reaches 0x3000, so one at 0x2000
    // overlaps it.
    if (MappedEnd(sections_[i]) > reached) {
      reaching = Describe(i);
      reached = MappedEnd(sections_[i]);
    }
  }
}

// Sections that do not overlap may still be out of order or leave gaps; the
// order is told first, as a swapped pair leaves a gap too.
void PeImage::CheckSectionOrder() const {
  for (size_t i = 1; i < sections_.size(); ++i)
    if (sections_[i].virtual_address < sections_[i - 1].virtual_address)
      throw Unloadable(Describe(i) + " comes after " + Describe(i - 1) +
                       " in the section table: sections must be in ascending order of address");
  // Overlaps and wrong order are already ruled out, so a difference here can only be a gap.
  for (size_t i = 1; i < sections_.size(); ++i)
    if (sections_[i].virtual_address != MappedEnd(sections_[i - 1]))
      throw Unloadable(Describe(i) + " does not start where " + Describe(i - 1) +
                       " ends: sections must follow each other without a gap");
}

// The sections follow each other (CheckSectionOrder), so the last ends the
// image; the loader takes no SizeOfImage beyond it either.
void PeImage::CheckSizeOfImage() const {
  // Comes before the exact comparison so that the message can name the section that sticks out.
  for (size_t i = 0; i < sections_.size(); ++i)
    if (MappedEnd(sections_[i]) > image_size_)
      throw Unloadable(Describe(i) + " ends past SizeOfImage (" + Hex(image_size_) + ")");
  uint64_t end = sections_.empty() ? HeadersEnd() : MappedEnd(sections_.back());
  if (image_size_ != end)
    throw Unloadable("SizeOfImage (" + Hex(image_size_) + ") is not where the last section ends (" +
                     Hex(end) + ")");
}

// A section's data never lies inside the headers; an image aligned below
// the page size is mapped as it lies in the file, so there each section's
// data must be at its address.
void PeImage::CheckSectionData() const {
  constexpr uint32_t kPageSize = 0x1000;
  uint64_t headers_end = AlignUp(headers_.size(), file_alignment_);
  for (size_t i = 0; i < sections_.size(); ++i) {
    const PeSection& section = sections_[i];
    // A section with no bytes in the file may carry any offset.
    if (section.raw_size == 0) continue;
    if (section.raw_offset < headers_end)
      throw Unloadable(Describe(i) + " has its data at file offset " + Hex(section.raw_offset) +
                       ", inside the headers (0x0 to " + Hex(headers_end) + ")");
    if (section_alignment_ < kPageSize && section.raw_offset != section.virtual_address)
      throw Unloadable(Describe(i) + " has its data at file offset " + Hex(section.raw_offset) +
                       ": with a section alignment below the page size (" +
                       Hex(section_alignment_) + "), each section's data must be at its address");
  }
}

std::string PeImage::Describe(size_t index) const {
  const PeSection& section = sections_[index];
  return "section \"" + section.name + "\" (" + Hex(section.virtual_address) + " to " +
         Hex(MappedEnd(section)) + ")";
}

// Computed in 64 bits, so a section near the top of the 32-bit address space does not wrap to a
// low end. At 0x1000 with 0x1234 bytes and an alignment of 0x1000, the end is 0x3000.
uint64_t PeImage::MappedEnd(const PeSection& section) const {
  return section.virtual_address + AlignUp(section.MappedSize(), section_alignment_);
}

uint64_t PeImage::HeadersEnd() const { return AlignUp(headers_.size(), section_alignment_); }

EBadImage PeImage::Unloadable(const std::string& why) const {
  return EBadImage(QuotedPath() + " is not a program Windows can load: " + why);
}

uint32_t PeImage::Checksum() const { return GetU32(headers_.data() + ChecksumOffset()); }

// Characteristics is the file header's last field, the two bytes right before the optional header.
uint16_t PeImage::Characteristics() const { return GetU16(headers_.data() + optional_header_ - 2); }

uint16_t PeImage::Subsystem() const { return GetU16(headers_.data() + optional_header_ + 68); }

// ReadHeaders has checked that the counted directories fit in the optional header, so an entry
// below the count lies within headers_.
DataDirectory PeImage::Directory(int index) const {
  if (index >= directory_count_) return {};
  const unsigned char* entry = headers_.data() + DirectoryOffset(index);
  return {GetU32(entry), GetU32(entry + 4)};
}

// The layout checks leave no overlap, so at most one section can match.
int PeImage::SectionOf(uint32_t rva) const {
  for (size_t i = 0; i < sections_.size(); ++i)
    if (sections_[i].Contains(rva)) return static_cast<int>(i);
  return -1;
}

int64_t PeImage::FileOffset(uint32_t rva, uint32_t size, const std::string& what) const {
  int index = SectionOf(rva);
  if (index >= 0) {
    const PeSection& section = sections_[static_cast<size_t>(index)];
    uint64_t start = rva - section.virtual_address;
    // The bytes must be both stored and mapped: beyond raw_size the file has nothing for them, and
    // beyond MappedSize there is only file padding. For a section at RVA 0x2000 with data at
    // 0x600, RVA 0x2010 gives file offset 0x610. The sum is 64-bit, so a huge `size` cannot wrap
    // past the test.
    if (start + size <= std::min(section.raw_size, section.MappedSize()))
      return section.raw_offset + static_cast<int64_t>(start);
  }
  throw EBadImage(QuotedPath() + ": " + what + " (" + std::to_string(size) + " bytes at RVA " +
                  Hex(rva) + ") lies outside the file's section data");
}

// Takes the maximum instead of the last entry, because the table is ordered by address and the
// data in the file may lie in another order.
int64_t PeImage::EndOfSectionData() const {
  int64_t end = static_cast<int64_t>(headers_.size());
  for (const PeSection& section : sections_)
    if (section.raw_size > 0)
      end = std::max<int64_t>(end, int64_t{section.raw_offset} + section.raw_size);
  return end;
}

}  // namespace kelvo
