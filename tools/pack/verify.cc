/*
 * Judges a built setup program through one open file and gathers the findings in a
 * VerifiedProgram, so that one fault does not hide the others. Signatures and checksum come first,
 * outside the try block; the walk over the payload comes last, and an Exception it raises becomes
 * payload_fault. During that walk an InstallerEntrySampler is handed the decoded pieces, and its
 * sample then goes to CheckInstaller.
 */
#include "tools/pack/verify.h"

#include <optional>

#include "base/exception.h"
#include "base/file.h"
#include "base/messages.h"
#include "base/system.h"
#include "payload/container_walker.h"
#include "payload/entry_names.h"
#include "payload/payload.h"
#include "pe/bytes.h"
#include "pe/pe_checksum.h"
#include "pe/pe_image.h"
#include "pe/program_sample.h"
#include "pe/resource_tree.h"
#include "product_names.h"
#include "tools/pack/program_check.h"
#include "tools/pack/program_payload.h"

namespace kelvo {
namespace {

// Samples the entry that the setup program starts as it decodes: the last
// one named as the installer on Windows (unpacked last, it stays).
class InstallerEntrySampler : public ContainerVisitor {
 public:
  // An empty sink leaves the entry unsampled. A later match replaces the sample and restarts the
  // offset. The sink captures this, so the sampler must outlive the walk.
  PieceSink EntryBegins(const EntryHeader& entry) override {
    if (!NamesOneFile(entry.name, kInstallerFileName)) return {};
    sample_.emplace(entry.name, entry.size);
    offset_ = 0;
    return [this](const unsigned char* data, size_t count) {
      sample_->Offer(offset_, data, count);
      // Pieces of 4096 and 100 bytes are offered at 0 and 4096, leaving offset_ at 4100.
      offset_ += static_cast<int64_t>(count);
    };
  }
  // None when the container holds no installer entry.
  std::optional<ProgramSample>& Sample() { return sample_; }

 private:
  std::optional<ProgramSample> sample_;
  int64_t offset_ = 0;
};

std::string ChecksumFault(File& file, const PeImage& image) {
  uint32_t stored = image.Checksum();
  if (stored == 0) return {};  // not set: the loader never checks a program's
  uint32_t computed = FilePeChecksum(file, static_cast<int64_t>(image.ChecksumOffset()));
  if (computed == stored) return {};
  return "\"" + file.Path() + "\": the PE checksum " + Hex(stored) +
         " does not match the file's contents (" + Hex(computed) +
         "): the file was changed after it was made";
}

}  // namespace

bool IsProgramWithoutPayload(const std::string& path) {
  // Outside the try block, so an Exception from opening the file reaches the caller instead of
  // counting as a program.
  File file = File::OpenRegular(path);
  unsigned char magic[2] = {0, 0};
  if (file.Read(magic, 2) != 2 || magic[0] != 'M' || magic[1] != 'Z') return false;
  try {
    FileByteSource source(file);
    PeImage image = PeImage::Read(source);
    return !HasResource(source, image, ResourceId::CompiledName(kPayloadResourceType),
                        ResourceId::CompiledName(kPayloadResourceName));
  } catch (const Exception&) {
    return true;  // a program, but not one of ours
  }
}

VerifiedProgram VerifySetupProgram(const std::string& path, const TrustAnchors& anchors,
                                   UnpackProgress* progress) {
  File file = File::OpenRegular(path);
  PeImage image = PeImage::Read(file);
  VerifiedProgram verified;
  verified.signature = CheckSignatures(file, image, anchors);
  verified.checksum_fault = ChecksumFault(file, image);
  try {
    InstallerEntrySampler installer;
    // When the walk raises, this assignment never happens and entries stays empty; when only
    // CheckInstaller raises, the entries are kept beside the fault.
    verified.entries = CollectEntries(file, PayloadRange(file, image), progress, &installer);
    if (std::optional<ProgramSample>& sample = installer.Sample())
      CheckInstaller(*sample, "\"" + FullPathName(path) + "\": its installer entry \"" +
                                  sample->Path() + "\"");
  } catch (const Exception& error) {
    verified.payload_fault = error.Message();
  }
  return verified;
}

}  // namespace kelvo
