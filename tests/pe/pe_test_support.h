// Files for the PE tests: images written to a scratch directory and read
// back through the library, as the container tool does.
#pragma once

#include <functional>
#include <list>
#include <string>

#include "base/file.h"
#include "pe/pe_image.h"
#include "pe/pe_writer.h"
#include "pe/resource_tree.h"
#include "tests/pe/pe_fixture.h"
#include "tests/support/scratch_dir.h"

namespace kelvo::testing {

class ImageFiles {
 public:
  // `bytes` as a new file of the scratch directory; returns its path.
  std::string Save(const std::string& bytes) {
    std::string path = dir_.Path("file" + std::to_string(++count_));
    WriteFileBytes(path, bytes);
    return path;
  }

  // The image `stub` written anew, its resources first passed to `change`.
  std::string Rewrite(const std::string& stub_path,
                      const std::function<void(ResourceTree&)>& change = {}) {
    File stub = File::OpenDenyWrite(stub_path);
    PeImage image = PeImage::Read(stub);
    ResourceTree tree = ReadResourceTree(stub, image);
    if (change) change(tree);
    std::string out_path = dir_.Path("out" + std::to_string(++count_));
    {
      File out = File::Create(out_path);
      WriteWithResources(stub, image, tree, out);
    }
    return ReadFileBytes(out_path);
  }

  // `bytes` in a file kept open as long as this object, as the container
  // tool keeps its payload file.
  ResourceBytes InFile(const std::string& bytes) {
    open_.push_back(File::OpenDenyWrite(Save(bytes)));
    return ResourceBytes::InFile(open_.back(), 0, static_cast<uint32_t>(bytes.size()));
  }

  // The resources of the image in `bytes`, as a flat list.
  std::vector<FlatResource> Resources(const std::string& bytes) {
    File file = File::OpenDenyWrite(Save(bytes));
    return Flatten(ReadResourceTree(file, PeImage::Read(file)));
  }

 private:
  ScratchDir dir_;
  int count_ = 0;
  std::list<File> open_;  // declared after dir_: closed before it is removed
};

// Makes `bytes` the payload, where the setup program looks for it.
inline void PutPayload(ResourceTree& tree, const ResourceBytes& bytes) {
  tree.Put(ResourceId::CompiledName("dat"), ResourceId::CompiledName("Marlune"), kLanguageEnglishUS,
           {0, bytes});
}

}  // namespace kelvo::testing
