#include "pe/pe_writer.h"

#include <algorithm>
#include <limits>

#include "base/messages.h"
#include "pe/bytes.h"
#include "pe/pe_checksum.h"
#include "pe/resource_section.h"

namespace kelvo {
namespace {

constexpr size_t kCopyChunk = 1 << 20;
constexpr uint64_t kMaxAddress = std::numeric_limits<uint32_t>::max();
// The rewrite pads to the alignments; larger ones than the format's file
// alignment limit would only blow a small stub up to gigabytes of zeros.
constexpr uint32_t kMaxAlignment = 0x10000;
constexpr const char* kDirectoryNames[16] = {"export",
                                             "import",
                                             "resource",
                                             "exception",
                                             "security",
                                             "base relocation",
                                             "debug",
                                             "architecture",
                                             "global pointer",
                                             "TLS",
                                             "load configuration",
                                             "bound import",
                                             "import address table",
                                             "delay import",
                                             "CLR runtime",
                                             "reserved"};

std::string Quoted(const PeImage& image) { return "\"" + image.FilePath() + "\""; }

// Where the rewrite puts things, decided from the image's headers alone.
struct Plan {
  size_t resources;  // index of the resource section
  int64_t kept_end;  // file bytes [0, kept_end) stay where they are
};

int ResourceSectionIndex(const PeImage& image) {
  DataDirectory directory = image.Directory(kResourceDirectory);
  return directory.Present() ? image.SectionOf(directory.rva) : -1;
}

// A data directory other than the resources', the signature's (which holds
// a file offset) and `allowed` that points into `section`, or -1.
int OtherDirectoryIn(const PeImage& image, const PeSection& section, int allowed) {
  for (int i = 0; i < image.NumberOfDirectories(); ++i) {
    DataDirectory directory = image.Directory(i);
    if (i != kResourceDirectory && i != kSecurityDirectory && i != allowed && directory.Present() &&
        section.Contains(directory.rva))
      return i;
  }
  return -1;
}

// True for the section that holds the base relocations and nothing else.
bool IsRelocationSection(const PeImage& image, const PeSection& section) {
  DataDirectory relocations = image.Directory(kBaseRelocationDirectory);
  return relocations.Present() && relocations.rva == section.virtual_address &&
         OtherDirectoryIn(image, section, kBaseRelocationDirectory) < 0 && section.raw_size > 0;
}

Plan MakePlan(const PeImage& image) {
  const std::string name = Quoted(image);
  int index = ResourceSectionIndex(image);
  if (image.Is64Bit())
    throw EBadImage(name + " is a 64-bit (PE32+) image; only 32-bit (PE32) images are supported");
  if (index < 0) throw EBadImage(name + " has no resource section");
  if (image.Directory(kSecurityDirectory).Present())
    throw EBadImage(name +
                    " carries an Authenticode signature; wrapping would break it. "
                    "Sign the setup program after wrapping, not the stub");
  if (image.FileSize() > image.EndOfSectionData())
    throw EBadImage(name + " has " + std::to_string(image.FileSize() - image.EndOfSectionData()) +
                    " bytes after its last section (an overlay or symbol table), which a new "
                    "resource section would have to move; strip them first");
  if (image.SectionAlignment() > kMaxAlignment)
    throw EBadImage(name + " has a section alignment of " + Hex(image.SectionAlignment()) +
                    "; only images aligned to at most 64 KiB can take new resources");
  Plan plan{static_cast<size_t>(index), static_cast<int64_t>(image.Headers().size())};
  const std::vector<PeSection>& sections = image.Sections();
  const PeSection& resources = sections[plan.resources];
  if (image.Directory(kResourceDirectory).rva != resources.virtual_address)
    throw EBadImage(name + ": its resource directory does not start section \"" + resources.name +
                    "\", which may hold other data");
  int other = OtherDirectoryIn(image, resources, -1);
  if (other >= 0)
    throw EBadImage(name + ": its resource section \"" + resources.name + "\" holds the " +
                    kDirectoryNames[other] + " directory too");
  // One section at most: several claiming the relocations' address would
  // each be copied anew.
  for (size_t i = plan.resources + 1; i < sections.size(); ++i)
    if (i > plan.resources + 1 || !IsRelocationSection(image, sections[i]) ||
        sections[i].virtual_address < resources.virtual_address)
      throw EBadImage(name + ": section \"" + sections[i].name +
                      "\" follows the resource section and cannot be moved (only the base "
                      "relocations can)");
  for (size_t i = 0; i < plan.resources; ++i)
    if (sections[i].raw_size > 0)
      plan.kept_end =
          std::max<int64_t>(plan.kept_end, int64_t{sections[i].raw_offset} + sections[i].raw_size);
  return plan;
}

// The output file, with the checksum of everything written to it.
class ImageOutput {
 public:
  explicit ImageOutput(File& file) : file_(file), buffer_(kCopyChunk) {
    if (file_.Seek(0, SeekOrigin::kBegin) != 0) throw EWriteError(kStreamWriteError);
  }

  int64_t Position() const { return position_; }

  void Write(const void* data, size_t count) {
    file_.WriteAll(data, count);
    checksum_.Update(data, count);
    position_ += static_cast<int64_t>(count);
  }

  void ZerosTo(uint64_t position) {
    std::fill(buffer_.begin(), buffer_.end(), 0);
    while (static_cast<uint64_t>(position_) < position)
      Write(buffer_.data(),
            static_cast<size_t>(std::min<uint64_t>(position - position_, kCopyChunk)));
  }

  void Copy(File& source, int64_t offset, uint64_t count) {
    if (source.Seek(offset, SeekOrigin::kBegin) != offset) throw EReadError(SourceError(source));
    while (count > 0) {
      size_t want = static_cast<size_t>(std::min<uint64_t>(count, kCopyChunk));
      size_t got = source.Read(buffer_.data(), want);
      if (got == 0) throw EReadError(SourceError(source));
      Write(buffer_.data(), got);
      count -= got;
    }
  }

  void Copy(const ResourceBytes& bytes) {
    if (bytes.SourceFile()) {
      Copy(*bytes.SourceFile(), bytes.Offset(), bytes.Size());
    } else {
      Write(bytes.HeldBytes().data(), bytes.HeldBytes().size());
    }
  }

  // Stores the checksum of the whole file into the header field at
  // `offset`, which was written as zero.
  void FinishChecksum(size_t offset) {
    unsigned char value[4];
    PutU32(value, checksum_.Value());
    if (file_.Seek(static_cast<int64_t>(offset), SeekOrigin::kBegin) !=
        static_cast<int64_t>(offset))
      throw EWriteError(kStreamWriteError);
    file_.WriteAll(value, sizeof value);
  }

 private:
  static std::string SourceError(const File& source) {
    return "Cannot read \"" + source.Path() + "\": it ended or changed while being copied";
  }

  File& file_;
  PeChecksum checksum_;
  int64_t position_ = 0;
  std::vector<unsigned char> buffer_;
};

// Writes the header of `section` (the stub's section `from`, placed anew)
// at position `to` of the section table.
void SetSection(std::vector<unsigned char>& headers, const PeImage& image, size_t from, size_t to,
                const PeSection& section) {
  unsigned char* header = &headers[image.SectionHeaderOffset(to)];
  std::copy_n(&image.Headers()[image.SectionHeaderOffset(from)], 40, header);
  PutU32(header + 8, section.virtual_size);
  PutU32(header + 12, section.virtual_address);
  PutU32(header + 16, section.raw_size);
  PutU32(header + 20, section.raw_offset);
  PutU32(header + 36, section.characteristics);
}

void SetDirectory(std::vector<unsigned char>& headers, const PeImage& image, int index,
                  DataDirectory directory) {
  PutU32(&headers[image.DirectoryOffset(index)], directory.rva);
  PutU32(&headers[image.DirectoryOffset(index) + 4], directory.size);
}

}  // namespace

void CheckResourcesReplaceable(const PeImage& image) { MakePlan(image); }

void WriteWithResources(File& source, const PeImage& image, const ResourceTree& tree,
                        File& output) {
  Plan plan = MakePlan(image);
  const std::vector<PeSection>& sections = image.Sections();
  std::vector<PeSection> placed = sections;
  std::vector<unsigned char> headers = image.Headers();
  uint32_t file_alignment = image.FileAlignment();
  uint32_t section_alignment = image.SectionAlignment();

  // The sections after the resources move down into their place.
  uint64_t address = sections[plan.resources].virtual_address;
  uint64_t offset = AlignUp(static_cast<uint64_t>(plan.kept_end), file_alignment);
  for (size_t i = plan.resources + 1; i < sections.size(); ++i) {
    placed[i].virtual_address = static_cast<uint32_t>(address);
    placed[i].raw_offset = static_cast<uint32_t>(offset);
    placed[i].raw_size = static_cast<uint32_t>(AlignUp(sections[i].raw_size, file_alignment));
    address += AlignUp(sections[i].MappedSize(), section_alignment);
    offset += placed[i].raw_size;
    SetSection(headers, image, i, i - 1, placed[i]);  // the table stays in address order
    if (IsRelocationSection(image, sections[i]))
      SetDirectory(headers, image, kBaseRelocationDirectory,
                   {placed[i].virtual_address, image.Directory(kBaseRelocationDirectory).size});
  }

  // The resources start on a page of the file, so that a loader can map
  // them, payload and all, instead of reading them into memory at start
  // (Wine reads every section whose file offset is not page-aligned).
  offset = AlignUp(offset, section_alignment);
  ResourceSectionLayout layout(tree);
  PeSection& resources = placed[plan.resources];
  uint64_t raw_size = AlignUp(layout.Size(), file_alignment);
  uint64_t image_size = AlignUp(address + layout.Size(), section_alignment);
  if (image_size > kMaxAddress || offset + raw_size > kMaxAddress)
    throw EBadImage("The resources (" + std::to_string(layout.Size()) +
                    " bytes) are too large for a PE32 image");
  const PeSection old_resources = resources;
  resources.virtual_address = static_cast<uint32_t>(address);
  resources.virtual_size = static_cast<uint32_t>(layout.Size());
  resources.raw_offset = static_cast<uint32_t>(offset);
  resources.raw_size = static_cast<uint32_t>(raw_size);
  // Read-only, whatever the linker made it: Windows charges commit for
  // every page of a writable section when it maps the image, so a writable
  // payload of 1.5 GB would cost 1.5 GB of commit at each start (and a huge
  // writable section is what scanners take for a packer).
  resources.characteristics = kReadOnlyDataSection;
  SetSection(headers, image, plan.resources, sections.size() - 1, resources);
  SetDirectory(headers, image, kResourceDirectory,
               {resources.virtual_address, resources.virtual_size});
  PutU32(&headers[image.SizeOfImageOffset()], static_cast<uint32_t>(image_size));
  unsigned char* initialized = &headers[image.SizeOfInitializedDataOffset()];
  uint32_t old_initialized =
      old_resources.characteristics & kInitializedDataSection ? old_resources.raw_size : 0;
  PutU32(initialized, GetU32(initialized) - old_initialized + resources.raw_size);
  PutU32(&headers[image.ChecksumOffset()], 0);

  ImageOutput out(output);
  out.Write(headers.data(), headers.size());
  out.Copy(source, out.Position(), static_cast<uint64_t>(plan.kept_end) - headers.size());
  for (size_t i = plan.resources + 1; i < sections.size(); ++i) {
    out.ZerosTo(placed[i].raw_offset);
    out.Copy(source, sections[i].raw_offset, sections[i].raw_size);
  }
  out.ZerosTo(resources.raw_offset);
  std::vector<unsigned char> directory = layout.Directory(resources.virtual_address);
  out.Write(directory.data(), directory.size());
  for (const ResourceSectionLayout::Placement& data : layout.Data()) {
    out.ZerosTo(resources.raw_offset + data.offset);
    out.Copy(data.data->bytes);
  }
  out.ZerosTo(uint64_t{resources.raw_offset} + resources.raw_size);
  out.FinishChecksum(image.ChecksumOffset());
}

}  // namespace kelvo
