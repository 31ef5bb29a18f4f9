// The headers of a PE image, 32-bit (PE32) or 64-bit (PE32+): section
// table, data directories and the fields a rewrite of its resources has to
// keep right. Only PE32 images are rewritten (pe_writer.h); both are read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/exception.h"
#include "base/file.h"
#include "pe/bytes.h"

namespace kelvo {

// A file that is not a PE32 image this library can work with.
class EBadImage : public Exception {
  using Exception::Exception;
};

struct PeSection {
  std::string name;  // up to 8 bytes, as stored
  uint32_t virtual_size = 0;
  uint32_t virtual_address = 0;
  uint32_t raw_size = 0;    // SizeOfRawData
  uint32_t raw_offset = 0;  // PointerToRawData
  uint32_t characteristics = 0;

  // Bytes of address space the loader maps for it.
  uint32_t MappedSize() const { return virtual_size != 0 ? virtual_size : raw_size; }
  bool Contains(uint32_t rva) const {
    return rva >= virtual_address && rva - virtual_address < MappedSize();
  }
};

struct DataDirectory {
  uint32_t rva = 0;  // a file offset for the security directory
  uint32_t size = 0;
  bool Present() const { return size != 0; }
};

inline constexpr int kResourceDirectory = 2;
inline constexpr int kSecurityDirectory = 4;
inline constexpr int kBaseRelocationDirectory = 5;
inline constexpr uint32_t kInitializedDataSection = 0x00000040;
inline constexpr uint32_t kReadableSection = 0x40000000;
inline constexpr uint32_t kReadOnlyDataSection = kInitializedDataSection | kReadableSection;
// The file header's Characteristics.
inline constexpr uint16_t kExecutableImage = 0x0002;
inline constexpr uint16_t kDllImage = 0x2000;
// The optional header's Subsystem: the two that Windows starts as programs.
inline constexpr uint16_t kWindowsGuiSubsystem = 2;
inline constexpr uint16_t kWindowsConsoleSubsystem = 3;
// SizeOfHeaders beyond this is refused: all headers lie in the first MiB.
inline constexpr uint32_t kMaxHeadersSize = 1 << 20;

class PeImage {
 public:
  // Reads and checks the headers of `file`. Raises EBadImage saying what is
  // wrong: not a PE file, truncated, an unknown optional header, a section
  // whose data lies outside the file, or a section table that Windows'
  // loader refuses (see CheckSectionLayout).
  static PeImage Read(File& file);
  // The same, from `source`; messages name source.Path().
  static PeImage Read(ByteSource& source);

  const std::string& FilePath() const { return file_path_; }
  int64_t FileSize() const { return file_size_; }
  // Bytes [0, SizeOfHeaders) as the file holds them.
  const std::vector<unsigned char>& Headers() const { return headers_; }
  const std::vector<PeSection>& Sections() const { return sections_; }
  uint32_t FileAlignment() const { return file_alignment_; }
  uint32_t SectionAlignment() const { return section_alignment_; }
  uint32_t SizeOfImage() const { return image_size_; }
  uint32_t Checksum() const;
  bool Is64Bit() const { return pe32_plus_; }
  uint16_t Characteristics() const;  // the file header's
  uint16_t Subsystem() const;
  int NumberOfDirectories() const { return directory_count_; }
  // Zero when the image has fewer directories than `index` + 1.
  DataDirectory Directory(int index) const;

  // Where the optional header's fields are within Headers().
  size_t ChecksumOffset() const { return optional_header_ + 64; }
  size_t SizeOfInitializedDataOffset() const { return optional_header_ + 8; }
  size_t SizeOfImageOffset() const { return optional_header_ + 56; }
  size_t DirectoryOffset(int index) const { return directories_ + 8 * index; }
  size_t SectionHeaderOffset(size_t index) const { return section_table_ + 40 * index; }

  // Index of the section that holds `rva`, or -1.
  int SectionOf(uint32_t rva) const;
  // File offset of the `size` bytes at `rva`. Raises EBadImage naming
  // `what` when they are not all within one section's data in the file.
  int64_t FileOffset(uint32_t rva, uint32_t size, const std::string& what) const;
  // End of the last section's data in the file (at least SizeOfHeaders).
  int64_t EndOfSectionData() const;

 private:
  PeImage() = default;
  void ReadHeaders(ByteSource& source);
  void ReadSectionTable();
  // The loader maps the headers and then every section at its address:
  // each starts on a multiple of SectionAlignment, right where the one
  // before it in the table ends (ascending, no overlap, no gap, none inside
  // the headers), and SizeOfImage is where the last ends. In the file, each
  // section's data lies after the headers, and at its address when the
  // section alignment is below the page size.
  void CheckSectionLayout() const;
  void CheckSectionAlignment() const;
  void CheckNoSectionsOverlap() const;
  void CheckSectionOrder() const;
  void CheckSizeOfImage() const;
  void CheckSectionData() const;
  // The address range the loader gives section `index`, for messages.
  std::string Describe(size_t index) const;
  uint64_t MappedEnd(const PeSection& section) const;
  uint64_t HeadersEnd() const;
  EBadImage Unloadable(const std::string& why) const;
  std::string QuotedPath() const { return "\"" + file_path_ + "\""; }

  std::string file_path_;  // for messages
  int64_t file_size_ = 0;
  std::vector<unsigned char> headers_;
  std::vector<PeSection> sections_;
  size_t optional_header_ = 0;
  size_t section_table_ = 0;
  size_t directories_ = 0;  // PE32+ has wider fields before them
  bool pe32_plus_ = false;
  uint32_t file_alignment_ = 0;
  uint32_t section_alignment_ = 0;
  uint32_t image_size_ = 0;
  int directory_count_ = 0;
};

}  // namespace kelvo
