// IsSameFile: one file however its path is spelled; never a missing file.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/file.h"
#include "tests/base/same_file_test.h"
#include "tests/support/scratch_dir.h"

namespace kelvo {
namespace {

using testing::ScratchDir;
using testing::WriteFileBytes;

// Restores the working directory when the test ends.
class WorkingDirectory {
 public:
  // The old directory is saved in the initializer list, before the body changes it; a path that
  // cannot be entered throws, and the destructor then does not run.
  explicit WorkingDirectory(const std::filesystem::path& path)
      : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(path);
  }
  // As a local of the test body this ends before the fixture's dir_ is destroyed, so the process
  // has left the scratch folder by then.
  ~WorkingDirectory() { std::filesystem::current_path(saved_); }

 private:
  std::filesystem::path saved_;
};

class SameFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder has to exist for "sub/../c.dat", since POSIX resolves each component on disk.
    std::filesystem::create_directory(dir_.Path("sub"));
    WriteFileBytes(Target(), "contents");
  }
  std::string Target() const { return dir_.Path("c.dat"); }
  std::string Root() const { return dir_.Root().string(); }
  ScratchDir dir_;
};

TEST_F(SameFileTest, OtherSpellingsOfTheSameFile) {
  std::filesystem::create_hard_link(Target(), dir_.Path("hard-link.dat"));
  // From inside sub, "../c.dat" leads to the target in the root.
  WorkingDirectory inside(dir_.Root() / "sub");
  // These rows run on POSIX too, so a backslash must count as a separator there as well.
  struct Case {
    const char* label;
    std::string path;
  } cases[] = {
      {"itself", Target()},
      {"backslashes", Root() + "\\c.dat"},
      {"forward slashes", Root() + "/c.dat"},
      {"dot component", Root() + "/./c.dat"},
      {"through a subdirectory and back", Root() + "/sub/../c.dat"},
      {"relative to the working directory", "../c.dat"},
      {"relative, backslash", "..\\c.dat"},
      {"hard link", dir_.Path("hard-link.dat")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_TRUE(IsSameFile(c.path, Target())) << c.path;
    EXPECT_TRUE(IsSameFile(Target(), c.path)) << c.path;
  }
  // On POSIX this call creates links in the root, so a second call for the same folder would
  // throw.
  for (const std::string& spelling : PlatformSpellings(Root(), "c.dat")) {
    SCOPED_TRACE(spelling);
    EXPECT_TRUE(IsSameFile(spelling, Target()));
  }
}

TEST_F(SameFileTest, DifferentOrMissingFiles) {
  WriteFileBytes(dir_.Path("copy.dat"), "contents");  // same contents, other file
  // The missing file given twice has equal paths and still must not match, so comparing the
  // strings first would be wrong.
  struct Case {
    const char* label;
    std::string a, b;
  } cases[] = {
      {"a copy", dir_.Path("copy.dat"), Target()},
      {"a directory", dir_.Path("sub"), Target()},
      {"a missing file", dir_.Path("missing.dat"), Target()},
      {"a missing file, twice", dir_.Path("missing.dat"), dir_.Path("missing.dat")},
      {"a file in a missing directory", dir_.Path("none") + "/c.dat", Target()},
      {"empty", "", Target()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_FALSE(IsSameFile(c.a, c.b));
    EXPECT_FALSE(IsSameFile(c.b, c.a));
  }
}

}  // namespace
}  // namespace kelvo
