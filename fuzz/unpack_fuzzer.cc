// Feeds arbitrary bytes to the unpacker as a container file. Entries are
// written into a scratch directory that is emptied after every input.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "base/exception.h"
#include "payload/container.h"

namespace {

const std::filesystem::path& ScratchRoot() {
  static const std::filesystem::path root = [] {
    auto base = std::filesystem::temp_directory_path() / ("kelvo-fuzz-" + std::to_string(getpid()));
    std::filesystem::create_directories(base);
    return base;
  }();
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto& root = ScratchRoot();
  auto container = root / "install.dat";
  auto target = root / "out";
  if (FILE* file = std::fopen(container.c_str(), "wb")) {
    std::fwrite(data, 1, size, file);
    std::fclose(file);
  }
  try {
    kelvo::UnpackContainer(container.string(), target.string() + "/");
  } catch (const kelvo::Exception&) {
    // refused with a message: what bad input should get
  }
  std::error_code ignored;
  std::filesystem::remove_all(target, ignored);
  return 0;
}
