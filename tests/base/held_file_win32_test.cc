// Files that another program holds for a moment (a scanner, an indexer):
// creating, replacing and removing them waits until the hold ends, within
// a bound; what waiting cannot mend fails at once. The holder here is a
// handle of this process, opened as a scanner opens (read, sharing read and
// write, not delete) and let go by another thread.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "base/exception.h"
#include "base/file.h"
#include "base/handle-win32.h"
#include "base/replacement_file.h"
#include "base/unicode-win32.h"
#include "tests/support/scratch_dir.h"

namespace kelvo {
namespace {

using testing::ReadFileBytes;
using testing::ScratchDir;
using testing::WriteFileBytes;

FileHandle HoldAsScanner(const std::string& path) {
  return FileHandle(::CreateFileW(Widen(path).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
}

// Lets go of `hold` after `ms` milliseconds, on a thread of its own.
class LateRelease {
 public:
  LateRelease(FileHandle& hold, DWORD ms)
      : thread_([&hold, ms] {
          ::Sleep(ms);
          hold.Reset();
        }) {}
  ~LateRelease() { thread_.join(); }

 private:
  std::thread thread_;
};

TEST(HeldFileTest, ShortHoldsAreWaitedOut) {
  ScratchDir dir;
  const std::string container = dir.Path("install.dat");
  const std::string installer = dir.Path("GlintframeInst.exe");
  WriteFileBytes(container, "earlier");
  WriteFileBytes(installer, "earlier");

  FileHandle container_hold = HoldAsScanner(container);
  ASSERT_TRUE(container_hold);
  {
    LateRelease release(container_hold, 500);
    File created = File::Create(container);
    created.WriteAll("new", 3);
  }
  EXPECT_EQ(ReadFileBytes(container), "new");

  FileHandle installer_hold = HoldAsScanner(installer);
  ASSERT_TRUE(installer_hold);
  {
    LateRelease release(installer_hold, 500);
    ReplacementFile replacement(installer);
    replacement.Output().WriteAll("new", 3);
    replacement.Commit();
  }
  EXPECT_EQ(ReadFileBytes(installer), "new");

  FileHandle removed_hold = HoldAsScanner(installer);
  ASSERT_TRUE(removed_hold);
  {
    LateRelease release(removed_hold, 500);
    EXPECT_TRUE(RemoveFile(installer));
  }
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"install.dat"});
}

// A hold that does not end is reported as the system's reason, naming the
// file, and the old contents and no temporary stay; a stop request ends the
// wait at once.
TEST(HeldFileTest, LastingHoldsFailNamingTheFile) {
  ScratchDir dir;
  const std::string installer = dir.Path("GlintframeInst.exe");
  WriteFileBytes(installer, "earlier");
  FileHandle hold = HoldAsScanner(installer);
  ASSERT_TRUE(hold);

  DWORD start = ::GetTickCount();
  try {
    ReplacementFile replacement(installer, [] { return true; });
    replacement.Output().WriteAll("new", 3);
    replacement.Commit();
    ADD_FAILURE() << "the rename over a held file succeeded";
  } catch (const EWriteError& error) {
    EXPECT_NE(std::string(error.what()).find("Cannot replace file \"" + installer + "\""),
              std::string::npos)
        << error.what();
  }
  EXPECT_LT(::GetTickCount() - start, 5000u) << "the stop request did not end the wait";
  EXPECT_EQ(ReadFileBytes(installer), "earlier");
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"GlintframeInst.exe"});

  EXPECT_THROW(File::Create(installer, [] { return true; }), EFCreateError);
}

// A read-only file and a missing folder are not waited for.
TEST(HeldFileTest, WhatWaitingCannotMendFailsAtOnce) {
  ScratchDir dir;
  const std::string read_only = dir.Path("install.dat");
  WriteFileBytes(read_only, "earlier");
  ::SetFileAttributesW(Widen(read_only).c_str(), FILE_ATTRIBUTE_READONLY);
  DWORD start = ::GetTickCount();
  EXPECT_THROW(File::Create(read_only), EFCreateError);
  EXPECT_THROW(File::Create(dir.Path("missing\\install.dat")), EFCreateError);
  EXPECT_LT(::GetTickCount() - start, 5000u) << "a failure that waiting cannot mend was waited on";
  ::SetFileAttributesW(Widen(read_only).c_str(), FILE_ATTRIBUTE_NORMAL);
}

}  // namespace
}  // namespace kelvo
