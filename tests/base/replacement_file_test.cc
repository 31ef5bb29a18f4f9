// ReplacementFile: the target changes only on Commit(), whole, and no
// temporary file is ever left behind.
#include "base/replacement_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "base/exception.h"
#include "tests/support/scratch_dir.h"

namespace kelvo {
namespace {

using testing::ReadFileBytes;
using testing::ScratchDir;
using testing::WriteFileBytes;

void Write(ReplacementFile& file, const std::string& text) {
  file.Output().WriteAll(text.data(), text.size());
}

using Names = std::vector<std::string>;

TEST(ReplacementFileTest, CommitReplacesTheTargetWhole) {
  ScratchDir dir;
  std::string target = dir.Path("c.dat");
  WriteFileBytes(target, std::string(100000, 'o'));  // longer than the new contents
  {
    ReplacementFile file(target);
    Write(file, "new");
    EXPECT_EQ(ReadFileBytes(target), std::string(100000, 'o'));  // readers see the old one
    file.Commit();
  }
  EXPECT_EQ(ReadFileBytes(target), "new");
  EXPECT_EQ(dir.Names(), Names{"c.dat"});
}

TEST(ReplacementFileTest, CommitCreatesAMissingTarget) {
  ScratchDir dir;
  {
    ReplacementFile file(dir.Path("c.dat"));
    Write(file, "new");
    file.Commit();
  }
  EXPECT_EQ(ReadFileBytes(dir.Path("c.dat")), "new");
  EXPECT_EQ(dir.Names(), Names{"c.dat"});
}

TEST(ReplacementFileTest, TemporaryIsBesideTheTarget) {
  ScratchDir dir;
  std::filesystem::create_directory(dir.Path("sub"));
  ReplacementFile file(dir.Path("sub") + "/c.dat");
  std::filesystem::path temporary(file.TemporaryPath());
  EXPECT_TRUE(std::filesystem::exists(temporary));
  EXPECT_TRUE(std::filesystem::equivalent(temporary.parent_path(), dir.Path("sub")));
}

// Without Commit(), however the scope is left, the target keeps what it had
// (or stays missing) and the temporary is gone.
TEST(ReplacementFileTest, WithoutCommitNothingChanges) {
  for (bool target_exists : {true, false}) {
    for (bool by_exception : {false, true}) {
      SCOPED_TRACE(std::string(target_exists ? "existing" : "missing") + " target, " +
                   (by_exception ? "exception" : "plain return"));
      ScratchDir dir;
      std::string target = dir.Path("c.dat");
      if (target_exists) WriteFileBytes(target, "old");
      try {
        ReplacementFile file(target);
        Write(file, std::string(200000, 'n'));
        if (by_exception) throw std::runtime_error("write failed");
      } catch (const std::runtime_error&) {
      }
      if (target_exists) {
        EXPECT_EQ(ReadFileBytes(target), "old");
        EXPECT_EQ(dir.Names(), Names{"c.dat"});
      } else {
        EXPECT_EQ(dir.Names(), Names{});
      }
    }
  }
}

// A temporary whose writer still runs keeps its name; one whose writer was
// killed is taken back, so that such names do not pile up.
TEST(ReplacementFileTest, TemporaryNameInUseIsLeftAloneAndAbandonedOneTakenBack) {
  ScratchDir dir;
  std::string target = dir.Path("c.dat");
  WriteFileBytes(target + ".part1", "abandoned");
  File live = File::CreateNew(target + ".part2");
  live.WriteAll("live", 4);
  {
    ReplacementFile file(target);
    EXPECT_EQ(file.TemporaryPath(), target + ".part1");
    Write(file, "new");
    file.Commit();
  }
  live.Close();
  EXPECT_EQ(ReadFileBytes(target), "new");
  EXPECT_EQ(ReadFileBytes(target + ".part2"), "live");
  EXPECT_EQ(dir.Names(), (Names{"c.dat", "c.dat.part2"}));
}

// A directory, device or pipe with the target's name is never replaced by
// a file; a commit that fails keeps the target and leaves no temporary.
TEST(ReplacementFileTest, TargetThatIsNoFileIsRefused) {
  ScratchDir dir;
  std::string target = dir.Path("c.dat");
  std::filesystem::create_directory(target);
  WriteFileBytes(target + "/inside.txt", "kept");
  try {
    ReplacementFile file(target);
    FAIL() << "no error";
  } catch (const EFCreateError& error) {
    EXPECT_EQ(error.Message(),
              "Cannot replace \"" + target + "\": it exists and is not a regular file");
  }
  EXPECT_EQ(dir.Names(), Names{"c.dat"});
  EXPECT_EQ(ReadFileBytes(target + "/inside.txt"), "kept");
}

TEST(ReplacementFileTest, FailedCommitRaisesAndKeepsTheTarget) {
  ScratchDir dir;
  std::string target = dir.Path("c.dat");
  WriteFileBytes(target, "old");
  try {
    ReplacementFile file(target);
    Write(file, "new");
    // A directory takes the name behind the writer's back.
    std::filesystem::remove(target);
    std::filesystem::create_directory(target);
    WriteFileBytes(target + "/inside.txt", "kept");
    file.Commit();
    FAIL() << "no error";
  } catch (const EWriteError& error) {
    EXPECT_EQ(error.Message().rfind("Cannot replace file \"", 0), 0u) << error.Message();
  }
  EXPECT_EQ(dir.Names(), Names{"c.dat"});
  EXPECT_EQ(ReadFileBytes(target + "/inside.txt"), "kept");
}

// A missing folder is reported for the first temporary name, not after
// trying every other one, and the message names the file asked for.
TEST(ReplacementFileTest, UncreatableTemporaryRaisesForTheFirstName) {
  ScratchDir dir;
  try {
    ReplacementFile file(dir.Path("missing") + "/c.dat");
    ADD_FAILURE() << "no error raised";
  } catch (const EFCreateError& error) {
    EXPECT_EQ(error.Message().rfind("Cannot create file \"", 0), 0u) << error.Message();
    EXPECT_NE(error.Message().find("c.dat\". "), std::string::npos) << error.Message();
  }
  EXPECT_EQ(dir.Names(), Names{});
}

}  // namespace
}  // namespace kelvo
