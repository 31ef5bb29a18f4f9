// The setup program's hold on the unpacked installer: it holds only the
// file that was written, waits out another program that has the new file
// open for writing for a moment (a scanner, a sync client), and lets a later
// entry of the same name replace it.
#include "setup/installer_keeper-win32.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "base/exception.h"
#include "base/handle-win32.h"
#include "base/unicode-win32.h"
#include "payload/container.h"
#include "payload/payload.h"
#include "tests/support/container_builder.h"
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

// A later entry of the installer's name replaces the earlier one: the hold
// on the earlier file goes when that entry starts, so that its rename over
// the name is not refused, and the new file is held.
TEST(InstallerKeeperTest, ALaterEntryOfTheNameReplacesTheHeldOne) {
  ScratchDir dir;
  Keeper keeper(dir);
  std::string container = testing::ContainerBuilder()
                              .Entry("GlintframeInst.exe", "the first")
                              .Entry("readme.txt", "between them")
                              .Entry("GlintframeInst.exe", "the second")
                              .Bytes();
  EXPECT_NO_THROW(
      UnpackContainer(PayloadView{container.data(), container.size()}, dir.Dir(), &keeper.keeper));
  EXPECT_EQ(testing::ReadFileBytes(keeper.installer), "the second");
  EXPECT_TRUE(keeper.keeper.Holds());
}

}  // namespace
}  // namespace kelvo
