// The setup program's hold on the unpacked installer: it holds only the
// file that was written, and waits out another program that has the new
// file open for writing for a moment (a scanner, a sync client).
#include "setup/installer_keeper-win32.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "base/exception.h"
#include "base/handle-win32.h"
#include "base/unicode-win32.h"
#include "tests/support/scratch_dir.h"

namespace kelvo {
namespace {

using testing::ScratchDir;
using testing::WriteFileBytes;

struct Keeper {
  explicit Keeper(const ScratchDir& dir)
      : installer(dir.Path("GlintframeInst.exe")),
        keeper(dir.Root().string() + "\\", installer, stop, consumed) {}
  std::atomic<bool> stop{false};
  std::atomic<int64_t> consumed{0};
  std::string installer;
  InstallerKeeper keeper;
};

TEST(InstallerKeeperTest, HoldsOnlyTheFileThatWasWritten) {
  ScratchDir dir;
  Keeper keeper(dir);
  WriteFileBytes(keeper.installer, "written");
  WriteFileBytes(dir.Path("other.exe"), "another program's");
  FileIdentity other = *IdentityOfPath(dir.Path("other.exe"));
  try {
    keeper.keeper.EntryPlaced(keeper.installer, other);
    ADD_FAILURE() << "a file other than the one written was held";
  } catch (const Exception& error) {
    EXPECT_NE(std::string(error.what()).find("was replaced while it was unpacked"),
              std::string::npos)
        << error.what();
  }
  EXPECT_FALSE(keeper.keeper.Holds());

  keeper.keeper.EntryPlaced(keeper.installer, *IdentityOfPath(keeper.installer));
  EXPECT_TRUE(keeper.keeper.Holds());
}

// The writer lets go a second after the hold was first asked for; a hold
// that did not wait fails on it.
TEST(InstallerKeeperTest, WaitsOutAWriterOfTheNewFile) {
  ScratchDir dir;
  Keeper keeper(dir);
  WriteFileBytes(keeper.installer, "written");
  FileIdentity written = *IdentityOfPath(keeper.installer);
  FileHandle writer(::CreateFileW(Widen(keeper.installer).c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(writer);
  std::atomic<bool> asked{false};
  std::thread release([&] {
    while (!asked) ::Sleep(1);
    ::Sleep(1000);
    writer.Reset();
  });
  asked = true;
  EXPECT_NO_THROW(keeper.keeper.EntryPlaced(keeper.installer, written));
  release.join();
  EXPECT_TRUE(keeper.keeper.Holds());
}

}  // namespace
}  // namespace kelvo
