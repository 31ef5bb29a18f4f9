// FileMD5Hex next to other handles on the same file: writers keep it out,
// readers do not.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "base/exception.h"
#include "base/handle-win32.h"
#include "fingerprint/file_md5.h"
#include "tests/fingerprint/generated_contents.h"
#include "tests/support/scratch_dir.h"

namespace kelvo {
namespace {

using testing::GeneratedBytes;
using testing::GeneratedHex;
using testing::ScratchDir;
using testing::WriteFileBytes;

FileHandle OpenOther(const std::string& path, DWORD access, DWORD share) {
  // OPEN_EXISTING never creates the file, so a wrong path gives an invalid handle, which the tests
  // assert against before going on.
  return FileHandle(::CreateFileA(path.c_str(), access, share, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
}

// FormatMessageA's text for `code` without its full stop and line end.
std::string SystemReason(DWORD code) {
  char buffer[512];
  // Inserts are ignored because no arguments are passed for them. On failure the length is 0 and
  // the text comes out empty, which the sharing violation test rules out before comparing.
  DWORD length = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, code, 0, buffer, sizeof buffer, nullptr);
  std::string text(buffer, length);
  while (!text.empty() && (text.back() == '.' || static_cast<unsigned char>(text.back()) <= ' '))
    text.pop_back();
  return text;
}

std::string OpenErrorOf(const std::string& path) {
  try {
    FileMD5Hex(path);
  } catch (const Exception& error) {
    return error.Message();
  }
  ADD_FAILURE() << "no error for " << path;
  return "";
}

class FileMd5Win32Test : public ::testing::Test {
 protected:
  void SetUp() override { WriteFileBytes(path_, GeneratedBytes(1000)); }
  ScratchDir dir_;
  // Must stay below dir_: members are initialized in declaration order and this initializer calls
  // dir_.Path. SetUp then writes the file, before each test body.
  std::string path_ = dir_.Path("held.bin");
};

TEST_F(FileMd5Win32Test, FileOpenForWritingElsewhereIsASharingViolation) {
  // The writer shares both reading and writing, so its own share mode does not keep a reader out.
  // The conflict comes from the hashing side, which does not tolerate an open handle with write
  // access.
  FileHandle writer = OpenOther(path_, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_TRUE(writer);
  std::string reason = SystemReason(ERROR_SHARING_VIOLATION);
  ASSERT_FALSE(reason.empty());
  std::string expected = "Cannot open file \"" + path_ + "\". " + reason;
  EXPECT_EQ(OpenErrorOf(path_), expected);
  // The second attempt shows that a refused open changes nothing for the next one.
  EXPECT_EQ(OpenErrorOf(path_), expected);
  // Gives up the only conflicting handle, after which the same path must hash normally.
  writer.Reset(INVALID_HANDLE_VALUE);
  EXPECT_EQ(FileMD5Hex(path_), GeneratedHex(1000));
}

TEST_F(FileMd5Win32Test, FileOpenForReadingElsewhereIsHashed) {
  // Sharing nothing but reading means that the hashing open succeeds only if it asks for no write
  // access.
  FileHandle reader = OpenOther(path_, GENERIC_READ, FILE_SHARE_READ);
  ASSERT_TRUE(reader);
  EXPECT_EQ(FileMD5Hex(path_), GeneratedHex(1000));
}

}  // namespace
}  // namespace kelvo
