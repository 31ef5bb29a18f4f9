/*
 * Finds the bytes of a file that hold the container. The first two bytes decide: without "MZ" the
 * whole file is taken, otherwise the payload resource is looked up. ContainerRangeOf retells
 * unreadable headers or resources as an Exception with the full path, while a direct caller of
 * PayloadRange meets EBadImage itself.
 */
#include "tools/pack/program_payload.h"

#include <string>

#include "base/exception.h"
#include "base/system.h"
#include "payload/payload.h"
#include "pe/resource_tree.h"

namespace kelvo {
namespace {

// A file shorter than two bytes is no program. The position goes back to the start, so the test
// leaves no trace for the next reader.
bool StartsAsProgram(File& file) {
  unsigned char magic[2] = {0, 0};
  bool program = file.Read(magic, 2) == 2 && magic[0] == 'M' && magic[1] == 'Z';
  file.Seek(0, SeekOrigin::kBegin);
  return program;
}

}  // namespace

ContainerRange PayloadRange(File& file, const PeImage& image) {
  // Points into `tree`, which is therefore declared outside the block that fills it.
  const ResourceName* payload = nullptr;
  ResourceTree tree;
  if (image.Directory(kResourceDirectory).Present()) {
    tree = ReadResourceTree(file, image);
    payload = tree.Find(ResourceId::CompiledName(kPayloadResourceType),
                        ResourceId::CompiledName(kPayloadResourceName));
  }
  std::string resource =
      std::string("resource \"") + kPayloadResourceType + "\"/\"" + kPayloadResourceName + "\"";
  if (!payload || payload->languages.empty())
    throw Exception("\"" + file.Path() + "\" is a Windows program that carries no payload (" +
                    resource + " not found)");
  if (payload->languages.size() > 1)
    throw Exception("\"" + file.Path() + "\" carries " + std::to_string(payload->languages.size()) +
                    " payloads (" + resource + " in several languages)");
  const ResourceBytes& bytes = payload->languages.front().data.bytes;
  // The end is exclusive: 100 bytes at offset 4096 give 4096 to 4196.
  return {bytes.Offset(), bytes.Offset() + bytes.Size(), true};
}

ContainerRange ContainerRangeOf(File& file) {
  if (!StartsAsProgram(file)) return WholeFileRange(file);
  try {
    PeImage image = PeImage::Read(file);
    return PayloadRange(file, image);
  } catch (const EBadImage& error) {
    throw Exception("\"" + FullPathName(file.Path()) +
                    "\" is a Windows program, not a container, "
                    "and no payload can be read from it: " +
                    error.Message());
  }
}

}  // namespace kelvo
