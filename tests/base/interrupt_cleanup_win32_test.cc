// The console's interruptions: Ctrl+C reaches the tool under Wine (the tool
// tests send it), Ctrl+Break and the closing of the console do not (Wine's
// console sends neither), so these are handed to the installed handler as
// the console would hand them: the temporary goes and the process ends with
// Windows' own status for it; an event of another kind is left to the next
// handler.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "base/file.h"
#include "base/interrupt_cleanup-win32.h"
#include "base/interrupt_cleanup.h"
#include "tests/support/scratch_dir.h"

namespace kelvo {
namespace {

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// A death test's statement runs in a new process that runs the test again
// from its start: the names it uses are the same in both, not a scratch
// folder named by the process.
std::string FixedTempPath(const std::string& name) {
  return (std::filesystem::temp_directory_path() / name).string();
}

TEST(RemovedOnInterruptDeathTest, BreakAndCloseRemoveTheTemporary) {
  for (DWORD event : {CTRL_C_EVENT, CTRL_BREAK_EVENT, CTRL_CLOSE_EVENT}) {
    SCOPED_TRACE(event);
    std::string path = FixedTempPath("kelvo-interrupt-" + std::to_string(event) + ".part1");
    std::string reached = path + ".reached";  // not registered: shows the statement ran
    std::filesystem::remove(path);
    std::filesystem::remove(reached);
    EXPECT_EXIT(
        {
          File temporary = File::CreateNew(path);
          temporary.Write("half", 4);
          RemovedOnInterrupt removed(path);
          File::CreateNew(reached);
          RemoveRegisteredAndExit(event);
        },
        ::testing::ExitedWithCode(static_cast<int>(STATUS_CONTROL_C_EXIT)), "");
    EXPECT_TRUE(Exists(reached));
    EXPECT_FALSE(Exists(path));
    std::filesystem::remove(reached);
  }
}

TEST(RemovedOnInterruptTest, OtherEventsAreLeftToTheNextHandler) {
  testing::ScratchDir dir;
  std::string path = dir.Path("out.dat.part1");
  File temporary = File::CreateNew(path);
  RemovedOnInterrupt removed(path);
  for (DWORD event : {CTRL_LOGOFF_EVENT, CTRL_SHUTDOWN_EVENT})
    EXPECT_FALSE(RemoveRegisteredAndExit(event)) << event;
  EXPECT_TRUE(Exists(path));
}

}  // namespace
}  // namespace kelvo
