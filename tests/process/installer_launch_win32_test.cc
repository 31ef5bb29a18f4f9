// The administrator check and the installer launch, with a helper program
// that records the command line it was given.
#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "base/exception.h"
#include "base/messages.h"
#include "base/system_library-win32.h"
#include "process/administrator.h"
#include "process/installer_launch.h"
#include "tests/process/helper_programs.h"
#include "tests/support/scratch_dir.h"

namespace kelvo {
namespace {

using testing::CommandLineRecorderPath;
using testing::kCommandLineFileVariable;
using testing::ReadFileBytes;
using testing::ScratchDir;

using Launch = void (*)(const std::string& file_name, const std::string& parameters,
                        HWND owner_window);

// The launch a standard user gets: the elevation request.
void LaunchAsStandardUser(const std::string& file_name, const std::string& parameters,
                          HWND owner_window) {
  CarryOutLaunch(PlanInstallerLaunch(false, parameters), file_name, owner_window);
}

TEST(IsAdministratorTest, HoldsUnderWine) {
  // Wine reports every user as a member of the Administrators group.
  EXPECT_TRUE(IsAdministrator());
}

// Wine makes every user an administrator; the elevated way is taken here
// by carrying out the plan a standard user gets.
TEST(CarryOutLaunchTest, StandardUserAsksForElevationWithoutParameters) {
  ScratchDir scratch;
  const std::string record = scratch.Path("command_line.txt");
  ::SetEnvironmentVariableA(kCommandLineFileVariable, record.c_str());
  CarryOutLaunch(PlanInstallerLaunch(false, "/S"), CommandLineRecorderPath(), nullptr);
  for (int waited_ms = 0; waited_ms < 20000 && !std::filesystem::exists(record); waited_ms += 50)
    ::Sleep(50);
  ::SetEnvironmentVariableA(kCommandLineFileVariable, nullptr);
  std::string command_line = ReadFileBytes(record);
  ASSERT_NE(command_line, "") << "the program did not run";
  EXPECT_EQ(command_line.find("/S"), std::string::npos) << command_line;
}

// What follows the program name on `command_line`, leading blanks skipped.
std::string ParametersOf(const std::string& command_line) {
  size_t end = command_line[0] == '"' ? command_line.find('"', 1) + 1 : command_line.find(' ');
  if (end == std::string::npos || end == 0) return "";
  size_t start = command_line.find_first_not_of(" \t", end);
  return start == std::string::npos ? "" : command_line.substr(start);
}

class LaunchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::SetEnvironmentVariableA(kCommandLineFileVariable, RecordPath().c_str());
  }
  void TearDown() override { ::SetEnvironmentVariableA(kCommandLineFileVariable, nullptr); }

  std::string RecordPath() const { return scratch_.Path("command_line.txt"); }

  // The command line that the recorder wrote, once it has; empty when it
  // does not come within the patience of a busy machine.
  std::string AwaitRecord() const {
    for (int waited_ms = 0; waited_ms < 20000; waited_ms += 50) {
      // Under Wine a read can meet the file empty the moment it is renamed
      // in (seen once on a busy machine): look again.
      if (std::filesystem::exists(RecordPath())) {
        std::string record = ReadFileBytes(RecordPath());
        if (!record.empty()) return record;
      }
      ::Sleep(50);
    }
    return "";
  }

  ScratchDir scratch_;
};

struct LaunchCase {
  const char* name;
  Launch launch;
  std::string parameters;
};

TEST_F(LaunchTest, ParametersReachTheProgramIntact) {
  // Under Wine the user is an administrator, so LaunchInstaller opens the
  // program directly with the parameters.
  const LaunchCase cases[] = {
      {"LaunchInstaller", LaunchInstaller, "with space \"q\""},
      {"LaunchInstaller", LaunchInstaller, ""},
      {"LaunchInstaller", LaunchInstaller, "/S /D=C:\\\xC5\x81ukasz \xE6\x97\xA5\xE6\x9C\xAC"},
  };
  for (const LaunchCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " with \"" + c.parameters + "\"");
    std::filesystem::remove(RecordPath());
    c.launch(CommandLineRecorderPath(), c.parameters, nullptr);
    std::string command_line = AwaitRecord();
    ASSERT_NE(command_line, "") << "the program did not run";
    EXPECT_EQ(ParametersOf(command_line), c.parameters) << command_line;
  }
}

TEST_F(LaunchTest, MissingProgramRaisesSystemErrorFileNotFound) {
  const std::string text = TrimmedSystemText(ERROR_FILE_NOT_FOUND);
  ASSERT_NE(text, "");
  const std::pair<const char*, Launch> launches[] = {
      {"standard user", LaunchAsStandardUser},
      {"LaunchInstaller", LaunchInstaller},
  };
  for (const auto& [name, launch] : launches) {
    SCOPED_TRACE(name);
    // A code left over from an earlier call must not be reported.
    ::SetLastError(ERROR_ACCESS_DENIED);
    try {
      launch(scratch_.Path("missing.exe"), "", nullptr);
      ADD_FAILURE() << "no error raised";
    } catch (const Exception& error) {
      EXPECT_EQ(error.Message(), "System Error.  Code: 2.\r\n" + text);
    }
  }
}

// The shell is called from a single-threaded apartment, as it asks: after
// a launch the thread is in one (a multithreaded one is refused).
TEST_F(LaunchTest, TheLaunchingThreadIsInASingleThreadedApartment) {
  using InitializeFunction = HRESULT(WINAPI*)(void*, DWORD);
  auto initialize =
      ExportedFunction<InitializeFunction>(LoadSystemLibrary(L"ole32.dll"), "CoInitializeEx");
  ASSERT_NE(initialize, nullptr);
  HRESULT after_launch = S_OK;
  std::thread window_thread([&] {
    LaunchInstaller(CommandLineRecorderPath(), "", nullptr);
    after_launch = initialize(nullptr, COINIT_MULTITHREADED);
  });
  window_thread.join();
  EXPECT_NE(AwaitRecord(), "") << "the program did not run";
  EXPECT_EQ(after_launch, RPC_E_CHANGED_MODE);
}

}  // namespace
}  // namespace kelvo
