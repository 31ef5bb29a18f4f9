// Feeds arbitrary bytes to both unpackers: the setup program's, on the
// bytes as its payload in memory, and `kelvo-pack unpack`'s, on them as a
// container file. Entries are written into a scratch directory that is
// emptied after every input.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "base/exception.h"
#include "base/file.h"
#include "payload/container.h"
#include "payload/container_walker.h"

namespace {

const std::filesystem::path& ScratchRoot() {
  static const std::filesystem::path root = [] {
    auto base = std::filesystem::temp_directory_path() / ("kelvo-fuzz-" + std::to_string(getpid()));
    std::filesystem::create_directories(base);
    return base;
  }();
  return root;
}

// Runs `unpack` into an empty `target`, then empties it again.
void UnpackInto(const std::filesystem::path& target,
                const std::function<void(const std::string&)>& unpack) {
  try {
    unpack(target.string() + "/");
  } catch (const kelvo::Exception&) {
    // refused with a message: what bad input should get
  }
  std::error_code ignored;
  std::filesystem::remove_all(target, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto& root = ScratchRoot();
  UnpackInto(root / "payload", [&](const std::string& target) {
    kelvo::UnpackContainer(kelvo::PayloadView{data, size}, target, nullptr);
  });
  auto container = root / "c.dat";
  if (FILE* file = std::fopen(container.c_str(), "wb")) {
    std::fwrite(data, 1, size, file);
    std::fclose(file);
  }
  UnpackInto(root / "file", [&](const std::string& target) {
    kelvo::File file = kelvo::File::OpenRegular(container.string());
    kelvo::UnpackWholeContainer(file, kelvo::WholeFileRange(file), target, nullptr);
  });
  return 0;
}
