// Files that another process holds open: the container is read with writes
// denied and no entry file is shared, so nothing is read or replaced then.
#include <windows.h>

#include <gtest/gtest.h>

#include "base/handle-win32.h"
#include "base/messages.h"
#include "base/system.h"
#include "payload/container.h"
#include "tests/payload/unpack_outcome.h"
#include "tests/support/container_builder.h"
#include "tests/support/scratch_dir.h"

namespace kelvo {
namespace {

using testing::ContainerBuilder;
using testing::ReadFileBytes;
using testing::ScratchDir;
using testing::WriteFileBytes;

// Holds a file open with plain Win32 calls, in the way another process would, and then unpacks
// from or onto it. The handle closes when its FileHandle goes out of scope, so that scope decides
// how long the file counts as in use. The tests look at the error's text and at what is left in
// the target; the last one uses the read-only attribute in place of a handle.
FileHandle HoldOpen(const std::string& path) {
  // The holder has write access, which clashes with an opening that denies writes. It does not
  // share deletion, so no other file can be moved over this one while it is held.
  return FileHandle(::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
}

TEST(UnpackWin32Test, ContainerHeldOpenElsewhereWritesNothing) {
  ScratchDir source, target;
  std::string container = source.Path("install.dat");
  WriteFileBytes(container, ContainerBuilder().Entry("a.txt", "a").Bytes());
  FileHandle holder = HoldOpen(container);
  ASSERT_TRUE(holder);
  UnpackResult result = UnpackedFile(container, target.Dir());
  EXPECT_FALSE(result.finished);
  // The exact system error matters: a container that was missing or damaged would fail as well,
  // but with another text.
  EXPECT_EQ(result.error,
            FormatText(kCannotOpenFile, {container, TrimmedSystemText(ERROR_SHARING_VIOLATION)}));
  EXPECT_FALSE(std::filesystem::exists(target.Path("a.txt")));
}

TEST(UnpackWin32Test, EntryFileHeldOpenElsewhereIsNotReplaced) {
  ScratchDir source, target;
  std::string container = source.Path("install.dat");
  WriteFileBytes(
      container,
      ContainerBuilder().Entry("a.txt", "a").Entry("held.txt", "new").Entry("c.txt", "c").Bytes());
  WriteFileBytes(target.Path("held.txt"), "old");
  {
    // The inner scope releases the file before its content is read back below.
    FileHandle holder = HoldOpen(target.Path("held.txt"));
    ASSERT_TRUE(holder);
    UnpackResult result = UnpackedFile(container, target.Dir());
    EXPECT_FALSE(result.finished);
    // The entry is written beside it and cannot take its place.
    EXPECT_EQ(result.error.rfind("Cannot replace file \"" + target.Path("held.txt") + "\". ", 0),
              0u)
        << result.error;
  }
  EXPECT_EQ(ReadFileBytes(target.Path("a.txt")), "a");
  EXPECT_EQ(ReadFileBytes(target.Path("held.txt")), "old");
  // Neither "c.txt" nor the file written beside "held.txt" is left.
  EXPECT_EQ(target.Names(), (std::vector<std::string>{"a.txt", "held.txt"}));
}

TEST(UnpackWin32Test, ReadOnlyFileEndsTheUnpacking) {
  ScratchDir source, target;
  std::string container = source.Path("install.dat");
  WriteFileBytes(
      container,
      ContainerBuilder().Entry("a.txt", "a").Entry("ro.txt", "new").Entry("c.txt", "c").Bytes());
  WriteFileBytes(target.Path("ro.txt"), "old");
  // Asserted, since without the attribute the entry would simply replace the file.
  ASSERT_TRUE(::SetFileAttributesA(target.Path("ro.txt").c_str(), FILE_ATTRIBUTE_READONLY));
  // Wine keeps the attribute as the file's write permissions, which root
  // overrides: scripts/test-all runs these tests without that right.
  if (FileHandle(::CreateFileA(target.Path("ro.txt").c_str(), GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr))) {
    ::SetFileAttributesA(target.Path("ro.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
    // FAIL returns from the test at once, so the attribute is cleared first; Windows does not
    // delete a read-only file.
    FAIL() << "read-only files are writable here (Wine run by root with CAP_DAC_OVERRIDE: "
              "run it as scripts/test-all does, under setpriv without that capability)";
  }
  // The attribute is taken off again before the checks, whatever they find.
  UnpackResult result = UnpackedFile(container, target.Dir());
  ::SetFileAttributesA(target.Path("ro.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_FALSE(result.finished);
  // A read-only file is reported as one that cannot be created, while a file held open is reported
  // as one that cannot be replaced.
  EXPECT_EQ(result.error.rfind("Cannot create file \"" + target.Path("ro.txt") + "\". ", 0), 0u)
      << result.error;
  EXPECT_EQ(ReadFileBytes(target.Path("ro.txt")), "old");
  EXPECT_FALSE(std::filesystem::exists(target.Path("c.txt")));
}

}  // namespace
}  // namespace kelvo
