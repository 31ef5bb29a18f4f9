// FileMD5Hex on files written here, and the refusal of names it cannot open.
#include "fingerprint/file_md5.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/exception.h"
#include "base/system.h"
#include "tests/fingerprint/generated_contents.h"
#include "tests/support/scratch_dir.h"

namespace kelvo {
namespace {

using testing::GeneratedBytes;
using testing::GeneratedDigest;
using testing::GeneratedDigests;
using testing::GeneratedHex;
using testing::ScratchDir;
using testing::WriteFileBytes;

// ENOENT and ERROR_FILE_NOT_FOUND share the value.
constexpr unsigned long kFileNotFound = 2;

// Makes `dir` the current directory for the lifetime of the object.
class WorkingDirectory {
 public:
  // The initializer list reads the old directory before the body changes it. If `dir` cannot be
  // entered, the constructor throws and the destructor never runs.
  explicit WorkingDirectory(const std::filesystem::path& dir)
      : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~WorkingDirectory() {
    // The overload taking an error code keeps a failed restore from throwing out of a destructor,
    // which would end the whole test run.
    std::error_code ignored;
    std::filesystem::current_path(saved_, ignored);
  }

 private:
  std::filesystem::path saved_;
};

// Without an exception this records a non-fatal failure and returns an empty string, so the
// caller's comparison still runs.
std::string OpenErrorOf(const std::string& file_name) {
  try {
    FileMD5Hex(file_name);
  } catch (const Exception& error) {
    return error.Message();
  }
  ADD_FAILURE() << "no error for " << file_name;
  return "";
}

// The system's text for `code`, without the trailing full stop and line end.
std::string SystemReason(unsigned long code) {
  std::string text = SystemMessageText(code);
  // The cast keeps bytes from 0x80 up, negative where char is signed, from passing as control
  // characters. "Gone.\r\n" loses the line feed, the carriage return and the stop, leaving "Gone".
  while (!text.empty() && (text.back() == '.' || static_cast<unsigned char>(text.back()) <= ' '))
    text.pop_back();
  return text;
}

void ExpectNotFound(const std::string& message, const std::string& full_path) {
  // An empty reason would let a message without any system text match. The assertion leaves only
  // this helper, not the test that called it.
  ASSERT_FALSE(SystemReason(kFileNotFound).empty());
  EXPECT_EQ(message, "Cannot open file \"" + full_path + "\". " + SystemReason(kFileNotFound));
}

TEST(FileMd5Test, GeneratedFiles) {
  ScratchDir dir;
  for (const GeneratedDigest& expected : GeneratedDigests()) {
    SCOPED_TRACE(expected.size);
    std::string path = dir.Path("file" + std::to_string(expected.size) + ".bin");
    WriteFileBytes(path, GeneratedBytes(expected.size));
    EXPECT_EQ(FileMD5Hex(path), expected.hex);
  }
}

TEST(FileMd5Test, MissingFileNamesItsPath) {
  ScratchDir dir;
  std::string path = dir.Path("missing.bin");
  ExpectNotFound(OpenErrorOf(path), path);
}

TEST(FileMd5Test, RelativeNamesAreResolvedAgainstTheCurrentDirectory) {
  ScratchDir dir;
  WriteFileBytes(dir.Path("present.bin"), GeneratedBytes(1000));
  // Declared after `dir`, so destroyed first: the process leaves the scratch directory before
  // `dir` is destroyed.
  WorkingDirectory inside(dir.Root());
  EXPECT_EQ(FileMD5Hex("present.bin"), GeneratedHex(1000));
  // Built from the current directory as the system reports it, which can be spelled differently
  // from dir.Root(), for instance when a symbolic link is on the way.
  std::string full = (std::filesystem::current_path() / "missing.bin").string();
  ExpectNotFound(OpenErrorOf("missing.bin"), full);
}

}  // namespace
}  // namespace kelvo
