#include "tools/pack/verify.h"

#include "base/exception.h"
#include "base/file.h"
#include "base/messages.h"
#include "payload/container_reader.h"
#include "payload/payload.h"
#include "pe/bytes.h"
#include "pe/pe_checksum.h"
#include "pe/pe_image.h"
#include "pe/resource_tree.h"

namespace kelvo {
namespace {

// The payload's place in the file.
struct PayloadRange {
  int64_t start = 0;
  int64_t end = 0;
};

PayloadRange FindPayload(File& file, const PeImage& image) {
  ResourceTree tree = ReadResourceTree(file, image);
  const ResourceName* payload = tree.Find(ResourceId::CompiledName(kPayloadResourceType),
                                          ResourceId::CompiledName(kPayloadResourceName));
  std::string resource = std::string("resource \"") + kPayloadResourceType + "\"/\"" +
                         kPayloadResourceName + "\"";
  if (!payload || payload->languages.empty())
    throw Exception("\"" + file.Path() + "\" carries no payload (" + resource + " not found)");
  if (payload->languages.size() > 1)
    throw Exception("\"" + file.Path() + "\" carries " + std::to_string(payload->languages.size()) +
                    " payloads (" + resource + " in several languages)");
  const ResourceBytes& bytes = payload->languages.front().data.bytes;
  return {bytes.Offset(), bytes.Offset() + bytes.Size()};
}

// Why reading an entry failed, in words that fit after "entry N: ".
std::string Reason(const Exception& error) {
  if (dynamic_cast<const EReadError*>(&error)) return "the payload ends inside it";
  if (dynamic_cast<const EZDecompressionError*>(&error) && error.Message() == kDecompressionError)
    return "its compressed data is corrupt (bad zlib stream or Adler-32 check value)";
  return error.Message();
}

class PayloadWalker {
 public:
  PayloadWalker(File& file, PayloadRange range, UnpackProgress* progress)
      : file_(file), range_(range), reader_(file), progress_(progress) {}

  void Walk(const std::function<void(const VerifiedEntry&)>& on_entry) {
    if (range_.end - range_.start < 4)
      throw Exception("The payload is " + std::to_string(range_.end - range_.start) +
                      " bytes, too short for a container");
    if (file_.Seek(range_.start, SeekOrigin::kBegin) != range_.start)
      throw EReadError(kStreamReadError);
    int32_t count = reader_.ReadEntryCount();
    if (count < 0) throw Exception("Invalid entry count " + std::to_string(count) + " " + Where(range_.start));
    for (int32_t i = 1; i <= count; ++i) on_entry(Entry(i, count));
    int64_t end = reader_.Position();
    if (end < range_.end)
      throw Exception(std::to_string(range_.end - end) + " bytes follow the last entry " + Where(end));
  }

 private:
  VerifiedEntry Entry(int32_t index, int32_t count) {
    std::string entry = "entry " + std::to_string(index) + " of " + std::to_string(count);
    int64_t header_at = reader_.Position();
    if (header_at >= range_.end)
      throw Exception("The payload ends before " + entry + " " + Where(header_at));
    EntryHeader header;
    try {
      header = reader_.ReadEntryHeader();
    } catch (const Exception& error) {
      throw Exception("The header of " + entry + " " + Where(header_at) + " is bad: " + Reason(error));
    }
    CheckInside(header_at, "The header of " + entry);
    entry += " \"" + header.name + "\"";
    int64_t data_at = reader_.Position();
    if (progress_) progress_->EntryStarted(header.name, header.size);
    try {
      reader_.DecodeEntry(header, [this](const unsigned char*, size_t count) {
        if (progress_) progress_->BytesWritten(static_cast<int64_t>(count));
      });
    } catch (const Exception& error) {
      throw Exception("The data of " + entry + " " + Where(data_at) + " cannot be decoded: " +
                      Reason(error));
    }
    CheckInside(data_at, "The data of " + entry);
    return {header.name, header.size, reader_.Position() - data_at};
  }

  // Reading must not have gone past the payload into whatever follows it.
  void CheckInside(int64_t started_at, const std::string& what) {
    if (reader_.Position() > range_.end)
      throw Exception(what + " " + Where(started_at) + " runs past the end of the payload " +
                      Where(range_.end));
  }

  std::string Where(int64_t file_offset) const {
    return "(payload offset " + std::to_string(file_offset - range_.start) + ", file offset " +
           Hex(static_cast<uint64_t>(file_offset)) + ")";
  }

  File& file_;
  PayloadRange range_;
  ContainerReader reader_;
  UnpackProgress* progress_;
};

void CheckChecksum(File& file, const PeImage& image) {
  uint32_t stored = image.Checksum();
  if (stored == 0) return;  // not set: the loader never checks a program's
  uint32_t computed = FilePeChecksum(file, static_cast<int64_t>(image.ChecksumOffset()));
  if (computed != stored)
    throw Exception("The PE checksum " + Hex(stored) + " does not match the file's contents (" +
                    Hex(computed) + "): the file was changed after it was made");
}

}  // namespace

void VerifySetupProgram(const std::string& path,
                        const std::function<void(const VerifiedEntry&)>& on_entry,
                        UnpackProgress* progress) {
  File file = File::OpenDenyWrite(path);
  PeImage image = PeImage::Read(file);
  PayloadWalker(file, FindPayload(file, image), progress).Walk(on_entry);
  CheckChecksum(file, image);
}

}  // namespace kelvo
