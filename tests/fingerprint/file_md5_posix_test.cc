// FileMD5Hex against the system's md5sum, and read failures after the open.
#include <dirent.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/exception.h"
#include "base/messages.h"
#include "fingerprint/file_md5.h"
#include "tests/fingerprint/generated_contents.h"
#include "tests/support/scratch_dir.h"

namespace kelvo {
namespace {

using testing::GeneratedBytes;
using testing::GeneratedDigest;
using testing::GeneratedDigests;
using testing::ScratchDir;
using testing::WriteFileBytes;

// The first 32 characters md5sum prints for `path`.
std::string Md5sumOf(const std::string& path) {
  std::FILE* pipe = ::popen(("md5sum '" + path + "'").c_str(), "r");
  if (!pipe) return "";
  char line[33] = {};
  size_t got = std::fread(line, 1, 32, pipe);
  ::pclose(pipe);
  return std::string(line, got);
}

int OpenDescriptorCount() {
  int count = 0;
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    while (::readdir(dir)) ++count;
    ::closedir(dir);
  }
  return count;
}

TEST(FileMd5PosixTest, AgreesWithMd5sum) {
  ScratchDir dir;
  std::vector<size_t> sizes = {size_t{3 << 20} + 17};
  for (const GeneratedDigest& entry : GeneratedDigests()) sizes.push_back(entry.size);
  for (size_t size : sizes) {
    SCOPED_TRACE(size);
    std::string path = dir.Path("file.bin");
    WriteFileBytes(path, GeneratedBytes(size));
    std::string expected = Md5sumOf(path);
    ASSERT_EQ(expected.size(), 32u) << "md5sum gave no digest";
    EXPECT_EQ(FileMD5Hex(path), expected);
  }
}

// A directory opens for reading here, reports a size, and then fails every
// read: the caller must get an error rather than the digest of nothing.
// FileMD5Hex refuses it by name before reading.
TEST(FileMd5PosixTest, ReadFailureRaisesAndClosesTheFile) {
  ScratchDir dir;
  WriteFileBytes(dir.Path("entry"), "gives the directory a size");
  int descriptors = OpenDescriptorCount();
  try {
    File directory = File::OpenDenyWrite(dir.Root().string());
    OpenFileMD5Hex(directory);
    ADD_FAILURE() << "no EReadError";
  } catch (const EReadError& error) {
    EXPECT_EQ(error.Message(), kStreamReadError);
  }
  try {
    FileMD5Hex(dir.Root().string());
    ADD_FAILURE() << "no error";
  } catch (const Exception& error) {
    EXPECT_EQ(error.Message(), FormatText(kNotRegularFile, {dir.Root().string(), "a directory"}));
  }
  EXPECT_EQ(OpenDescriptorCount(), descriptors);
}

}  // namespace
}  // namespace kelvo
