#include "tools/pack/verify.h"

#include "base/exception.h"
#include "base/file.h"
#include "base/messages.h"
#include "payload/container_walker.h"
#include "payload/payload.h"
#include "pe/bytes.h"
#include "pe/pe_checksum.h"
#include "pe/pe_image.h"
#include "pe/resource_tree.h"

namespace kelvo {
namespace {

ContainerRange FindPayload(File& file, const PeImage& image) {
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
  return {bytes.Offset(), bytes.Offset() + bytes.Size(), true};
}

void CheckChecksum(File& file, const PeImage& image) {
  uint32_t stored = image.Checksum();
  if (stored == 0) return;  // not set: the loader never checks a program's
  uint32_t computed = FilePeChecksum(file, static_cast<int64_t>(image.ChecksumOffset()));
  if (computed != stored)
    throw Exception("The PE checksum " + Hex(stored) + " does not match the file's contents (" +
                    Hex(computed) + "): the file was changed after it was made");
}

}  // namespace

bool IsProgramWithoutPayload(const std::string& path) {
  File file = File::OpenRegular(path);
  unsigned char magic[2] = {0, 0};
  if (file.Read(magic, 2) != 2 || magic[0] != 'M' || magic[1] != 'Z') return false;
  try {
    PeImage image = PeImage::Read(file);
    ResourceTree tree = ReadResourceTree(file, image);
    return tree.Find(ResourceId::CompiledName(kPayloadResourceType),
                     ResourceId::CompiledName(kPayloadResourceName)) == nullptr;
  } catch (const Exception&) {
    return true;  // a program, but not one of ours
  }
}

std::vector<WalkedEntry> VerifySetupProgram(const std::string& path, UnpackProgress* progress) {
  File file = File::OpenRegular(path);
  PeImage image = PeImage::Read(file);
  std::vector<WalkedEntry> entries = CollectEntries(file, FindPayload(file, image), progress);
  CheckChecksum(file, image);
  return entries;
}

}  // namespace kelvo
