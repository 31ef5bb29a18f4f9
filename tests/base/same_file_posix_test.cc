#include <filesystem>

#include "tests/base/same_file_test.h"

namespace kelvo {

// A symbolic link, and one to the directory.
std::vector<std::string> PlatformSpellings(const std::string& dir, const std::string& name) {
  std::filesystem::path root(dir);
  std::filesystem::create_symlink(root / name, root / "symlink.dat");
  std::filesystem::create_directory_symlink(root, root / "linked-dir");
  return {(root / "symlink.dat").string(), (root / "linked-dir" / name).string()};
}

}  // namespace kelvo
