// The container tool's unpacking hands each entry's file, whole and under
// its temporary name, to the step before placing (where the Windows tool
// gives it the input's mark of the web), and places nothing before every
// entry has had it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/exception.h"
#include "base/file.h"
#include "payload/container.h"
#include "tests/support/container_builder.h"
#include "tests/support/scratch_dir.h"

namespace kelvo {
namespace {

using testing::ContainerBuilder;
using testing::ReadFileBytes;
using testing::ScratchDir;
using testing::WriteFileBytes;
namespace fs = std::filesystem;

// A path of the file layer (where a backslash separates folders on POSIX
// too) as the system's.
fs::path OnDisk(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return fs::path(path).lexically_normal();
}

// What the step saw of one entry's file when it was called.
struct Handed {
  fs::path written, target;
  uintmax_t written_size = 0;
  int targets_present = 0;  // of all the entries' targets
};

class BeforePlacingTest : public ::testing::Test {
 protected:
  // Unpacks `container` into target_, recording each call of the step; a
  // call numbered `failing_call` (from 1) raises instead.
  std::string Unpack(const std::string& container, int failing_call = 0) {
    std::string path = source_.Path("c.dat");
    WriteFileBytes(path, container);
    File file = File::OpenRegular(path);
    try {
      UnpackWholeContainer(file, WholeFileRange(file), target_.Dir(), nullptr,
                           [&](const std::string& written, const std::string& target) {
                             Record(written, target);
                             if (static_cast<int>(handed_.size()) == failing_call)
                               throw Exception("no mark");
                           });
    } catch (const Exception& error) {
      return error.Message();
    }
    return "";
  }

  void Record(const std::string& written, const std::string& target) {
    int present = 0;
    for (const char* name : {"a.txt", "b.bin"}) present += fs::exists(target_.Path(name));
    handed_.push_back({OnDisk(written), OnDisk(target), fs::file_size(OnDisk(written)), present});
  }

  static std::string Data() { return std::string(100000, 'b'); }
  static std::string TwoEntries() {
    return ContainerBuilder().Entry("a.txt", "A").Entry("b.bin", Data()).Bytes();
  }

  ScratchDir source_, target_;
  std::vector<Handed> handed_;
};

TEST_F(BeforePlacingTest, EveryEntryIsHandedWholeBesideItsTargetBeforeAnyIsPlaced) {
  ASSERT_EQ(Unpack(TwoEntries()), "");
  ASSERT_EQ(handed_.size(), 2u);
  const char* names[] = {"a.txt", "b.bin"};
  uintmax_t sizes[] = {1, Data().size()};
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(handed_[i].target, fs::path(target_.Path(names[i])).lexically_normal());
    EXPECT_EQ(handed_[i].written.parent_path(), handed_[i].target.parent_path());
    EXPECT_NE(handed_[i].written, handed_[i].target);
    EXPECT_EQ(handed_[i].written_size, sizes[i]);
    EXPECT_EQ(handed_[i].targets_present, 0);
  }
  EXPECT_EQ(target_.Names(), (std::vector<std::string>{"a.txt", "b.bin"}));
  EXPECT_EQ(ReadFileBytes(target_.Path("b.bin")), Data());
}

TEST_F(BeforePlacingTest, NothingIsHandedFromABadContainer) {
  std::string damaged = TwoEntries();
  damaged.back() ^= 0x01;  // the last entry's check value
  EXPECT_NE(Unpack(damaged), "");
  EXPECT_TRUE(handed_.empty());
  EXPECT_TRUE(target_.Names().empty());
}

TEST_F(BeforePlacingTest, AFailingStepPlacesNothingAndLeavesNoTemporary) {
  EXPECT_EQ(Unpack(TwoEntries(), 2), "no mark");
  EXPECT_EQ(handed_.size(), 2u);
  EXPECT_TRUE(target_.Names().empty());
}

}  // namespace
}  // namespace kelvo
