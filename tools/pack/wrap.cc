#include "tools/pack/wrap.h"

#include <limits>

#include "base/exception.h"
#include "base/file.h"
#include "base/replacement_file.h"
#include "payload/payload.h"
#include "pe/pe_image.h"
#include "pe/pe_writer.h"
#include "pe/program_sample.h"
#include "pe/resource_tree.h"
#include "tools/pack/program_check.h"

namespace kelvo {
namespace {

void RefuseSameFile(const std::string& input, const std::string& output, const char* role) {
  if (IsSameFile(input, output))
    throw Exception("The output \"" + output + "\" is the " + role + " \"" + input +
                    "\"; write the setup program to another file");
}

// The stub's resources with `container` as the payload, in place of any
// payload the stub carried.
ResourceTree WithPayload(ResourceTree tree, File& container) {
  int64_t size = container.Size();
  if (size < 0 || size > std::numeric_limits<uint32_t>::max())
    throw Exception("The payload container \"" + container.Path() +
                    "\" is too large for a resource");
  tree.Put(ResourceId::CompiledName(kPayloadResourceType),
           ResourceId::CompiledName(kPayloadResourceName), kLanguageEnglishUS,
           {0, ResourceBytes::InFile(container, 0, static_cast<uint32_t>(size))});
  return tree;
}

}  // namespace

void WrapInstaller(const std::string& stub_path, const std::string& installer,
                   const std::string& output, PackProgress* progress, int jobs) {
  RefuseSameFile(stub_path, output, "stub");
  RefuseSameFile(installer, output, "installer");
  std::vector<PackInput> inputs = {{installer, kInstallerFileName}};
  std::vector<int32_t> sizes = CheckPackInputs(inputs, output);  // before any work
  ReplacementFile target(output);

  File stub = File::OpenRegular(stub_path);
  PeImage image = PeImage::Read(stub);
  CheckResourcesReplaceable(image);
  ResourceTree resources = ReadResourceTree(stub, image);
  CheckSetupProgramMarks(resources, stub_path);
  {
    File installer_file = File::OpenRegular(installer);
    ProgramSample sample = ProgramSample::OfFile(installer_file);
    CheckInstaller(sample, "The installer \"" + installer + "\"");
  }

  // The container is packed beside the output, read back through the same
  // handle (closed, it could be opened by another program meanwhile), and
  // removed when done.
  TemporaryFile container_file(output, ".container");
  File& container = container_file.Output();
  WriteContainer(container, inputs, sizes, progress, jobs);

  WriteWithResources(stub, image, WithPayload(std::move(resources), container), target.Output());
  target.Commit();
}

}  // namespace kelvo
