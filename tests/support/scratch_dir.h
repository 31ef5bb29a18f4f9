// A fresh directory per test, removed afterwards, and small file helpers.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kelvo::testing {

class ScratchDir {
 public:
  ScratchDir() {
    // Shared by all instances in the process, so directories alive at once get different numbers.
    static int counter = 0;
    auto base = std::filesystem::temp_directory_path();
    // Skips names left behind by an earlier process that had the same id, so a test starts with an
    // empty directory.
    do {
      path_ = base / ("kelvo-test-" + std::to_string(Pid()) + "-" + std::to_string(++counter));
    } while (std::filesystem::exists(path_));
    std::filesystem::create_directories(path_);
  }
  // Permissions come back first, since a test may have made the directory read-only; the
  // error_code overloads keep failures from throwing out of the destructor.
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::all, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  // A copy would remove the directory while the other object still uses it.
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  // The directory with a trailing separator, as the unpacker's target.
  std::string Dir() const { return path_.string() + Separator(); }
  std::string Path(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& Root() const { return path_; }
  // The names in the directory, sorted.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(path_))
      names.push_back(item.path().filename().string());
    // directory_iterator promises no order, so tests could not compare the list otherwise.
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  static int Pid();
  static char Separator() { return static_cast<char>(std::filesystem::path::preferred_separator); }
  std::filesystem::path path_;
};

// A file that cannot be opened reads as an empty string, the same as an empty file.
inline std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace kelvo::testing
