// Ending real processes by name: copies of a sleeping helper program,
// started under the names to look for and under others.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/handle-win32.h"
#include "base/path.h"
#include "process/image_name.h"
#include "process/terminate-win32.h"
#include "process/terminate.h"
#include "tests/process/helper_programs.h"
#include "tests/support/scratch_dir.h"

namespace kelvo {
namespace {

using testing::ScratchDir;
using testing::SleeperPath;
using testing::TerminateOwnNamePath;

// Long enough for any start or end on a busy machine; only a guard.
constexpr DWORD kPatienceMs = 60000;

// Starts `path` with `arguments`; an empty handle when it cannot.
KernelHandle StartProcess(const std::string& path, const std::string& arguments) {
  std::string command_line = "\"" + path + "\" " + arguments;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!::CreateProcessA(path.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &info))
    return KernelHandle();
  KernelHandle thread(info.hThread);
  return KernelHandle(info.hProcess);
}

// Waits for the end of `process`; its exit code, or STILL_ACTIVE when the
// end does not come.
DWORD AwaitExitCode(const KernelHandle& process) {
  DWORD code = STILL_ACTIVE;
  if (::WaitForSingleObject(process.Get(), kPatienceMs) == WAIT_OBJECT_0)
    ::GetExitCodeProcess(process.Get(), &code);
  return code;
}

// A copy of the sleeper at `path`, running until ended; the destructor ends
// it if the test did not.
class Sleeper {
 public:
  explicit Sleeper(const std::string& path) : path_(path) {
    static int counter = 0;
    const std::string test_id = std::to_string(::GetCurrentProcessId());
    const std::string event_name = "kelvo-sleeper-" + test_id + "-" + std::to_string(++counter);
    KernelHandle ready(::CreateEventA(nullptr, TRUE, FALSE, event_name.c_str()));
    if (!::CopyFileA(SleeperPath().c_str(), path.c_str(), FALSE)) return;
    process_ = StartProcess(path, event_name + " " + test_id);
    if (!process_) return;
    // Ready, or ended early: whichever comes first.
    HANDLE either[] = {ready.Get(), process_.Get()};
    running_ = ::WaitForMultipleObjects(2, either, FALSE, kPatienceMs) == WAIT_OBJECT_0;
  }
  ~Sleeper() {
    if (!IsRunning()) return;
    End(1);
    AwaitExitCode();  // so that its file can be removed
  }

  const std::string& Path() const { return path_; }
  bool StartedRunning() const { return running_; }
  bool IsRunning() const {
    return process_ && ::WaitForSingleObject(process_.Get(), 0) == WAIT_TIMEOUT;
  }
  DWORD AwaitExitCode() const { return kelvo::AwaitExitCode(process_); }
  // A handle of its own that can wait for the process.
  KernelHandle WaitableHandle() const {
    return KernelHandle(::OpenProcess(SYNCHRONIZE, FALSE, ::GetProcessId(process_.Get())));
  }
  void End(UINT exit_code) { ::TerminateProcess(process_.Get(), exit_code); }
  DWORD Id() const { return ::GetProcessId(process_.Get()); }

 private:
  std::string path_;
  KernelHandle process_;
  bool running_ = false;
};

struct TerminateStep {
  std::string target;
  std::vector<size_t> ended;  // indexes into the started sleepers
};

TEST(TerminateProcessesByNameTest, EndsEveryMatchWithCodeZeroAndSparesOthers) {
  ScratchDir scratch;
  // Each in its own directory: the case variants name the same file.
  const std::string names[] = {"GlintframeInst.exe", "glintframeINST.EXE", "install.dat",
                               "NotGlintframeInst.exe"};
  const size_t kUnrelated = 3;
  std::vector<std::unique_ptr<Sleeper>> sleepers;
  for (size_t i = 0; i < std::size(names); ++i) {
    std::filesystem::create_directory(scratch.Root() / std::to_string(i));
    sleepers.push_back(
        std::make_unique<Sleeper>(scratch.Path(std::to_string(i) + "\\" + names[i])));
    ASSERT_TRUE(sleepers.back()->StartedRunning()) << sleepers.back()->Path();
  }

  const TerminateStep steps[] = {
      {"NoSuchProgram.exe", {}},
      {"GlintframeInst.exe", {0, 1}},
      {"install.dat", {2}},
  };
  std::vector<bool> expect_ended(sleepers.size(), false);
  for (const TerminateStep& step : steps) {
    SCOPED_TRACE("target " + step.target);
    for (size_t i : step.ended) {
      ASSERT_TRUE(sleepers[i]->IsRunning()) << sleepers[i]->Path() << " ended too early";
      expect_ended[i] = true;
    }
    int result = TerminateProcessesByName(step.target);
    EXPECT_EQ(result != 0, !step.ended.empty()) << "result " << result;
    for (size_t i : step.ended) EXPECT_EQ(sleepers[i]->AwaitExitCode(), 0u) << sleepers[i]->Path();
    for (size_t i = 0; i < sleepers.size(); ++i) {
      if (!expect_ended[i]) {
        EXPECT_TRUE(sleepers[i]->IsRunning()) << sleepers[i]->Path();
      }
    }
  }
  // The unrelated one was never touched: it ends only now, with our code.
  sleepers[kUnrelated]->End(77);
  EXPECT_EQ(sleepers[kUnrelated]->AwaitExitCode(), 77u);
}

// A caller that ended itself would leave with code 0, which a test program
// cannot tell from success; so a probe program makes the call instead.
TEST(TerminateProcessesByNameTest, CallerSparesItselfButEndsItsNamesakes) {
  ScratchDir scratch;
  const std::string probe = TerminateOwnNamePath();
  std::filesystem::create_directory(scratch.Root() / "namesake");
  Sleeper namesake(scratch.Path("namesake\\" + ExtractFileName(probe)));
  ASSERT_TRUE(namesake.StartedRunning()) << namesake.Path();

  KernelHandle caller = StartProcess(probe, "");
  ASSERT_TRUE(caller) << probe;
  EXPECT_EQ(AwaitExitCode(caller), 41u) << "40: namesake not ended; 0: the caller ended itself";
  EXPECT_EQ(namesake.AwaitExitCode(), 0u);
}

// TerminateProcess's answer for a copy that runs elevated when the setup
// program does not, which Wine never gives.
BOOL WINAPI RefusedAsAnElevatedCopy(HANDLE, UINT) {
  ::SetLastError(ERROR_ACCESS_DENIED);
  return FALSE;
}

// A copy that could not be ended keeps its file for as long as it runs. The
// handle the termination keeps for it (wait and ask for its file, which
// Windows grants across elevation) names it for its own file in any
// spelling, not for another file of the same name, and no longer once it
// has gone.
TEST(HoldersRunningFromTest, NamesTheCopiesThatStillRunFromTheFile) {
  ScratchDir scratch;
  std::filesystem::create_directory(scratch.Root() / "other");
  Sleeper unended(scratch.Path("GlintframeInst.exe"));
  Sleeper namesake(scratch.Path("other\\GlintframeInst.exe"));
  ASSERT_TRUE(unended.StartedRunning() && namesake.StartedRunning());
  std::vector<KernelHandle> ending, copies;
  for (const Sleeper* copy : {&unended, &namesake})
    EXPECT_EQ(TerminateById(copy->Id(), &ending, &copies, RefusedAsAnElevatedCopy), 0);
  EXPECT_TRUE(ending.empty());
  ASSERT_EQ(copies.size(), 2u);
  const std::string named = "GlintframeInst.exe (" + std::to_string(unended.Id()) + ")";

  EXPECT_EQ(HoldersRunningFrom(copies, unended.Path()), named);
  EXPECT_EQ(HoldersRunningFrom(copies, scratch.Path("GLINTFRAMEINST.EXE")), named);
  EXPECT_EQ(HoldersRunningFrom(copies, scratch.Path("install.dat")), "");
  unended.End(0);
  ASSERT_EQ(unended.AwaitExitCode(), 0u);
  EXPECT_EQ(HoldersRunningFrom(copies, unended.Path()), "");
}

// Windows ends a process asynchronously (Wine at once), and its file stays
// mapped until then: what was asked to end is awaited before its file is
// replaced. A late exit is played by another hand ending a sleeper later.
TEST(AwaitExitTest, WaitsForWhatWasAskedToEndUpToItsBound) {
  ScratchDir scratch;
  Sleeper ended(scratch.Path("GlintframeInst.exe"));
  Sleeper late(scratch.Path("late.exe"));
  Sleeper lasting(scratch.Path("lasting.exe"));
  for (const Sleeper* sleeper : {&ended, &late, &lasting})
    ASSERT_TRUE(sleeper->StartedRunning()) << sleeper->Path();

  std::vector<KernelHandle> ending;
  EXPECT_NE(TerminateProcessesByName("GlintframeInst.exe", &ending), 0);
  ASSERT_EQ(ending.size(), 1u) << "the ended process is handed over to be awaited";
  EXPECT_TRUE(AwaitExit(ending, kPatienceMs));
  EXPECT_FALSE(ended.IsRunning());

  std::vector<KernelHandle> late_one;
  late_one.push_back(late.WaitableHandle());
  std::thread ender([&late] {
    ::Sleep(300);
    late.End(0);
  });
  EXPECT_TRUE(AwaitExit(late_one, kPatienceMs));
  EXPECT_FALSE(late.IsRunning()) << "the wait returned before the exit";
  ender.join();

  std::vector<KernelHandle> lasting_one;
  lasting_one.push_back(lasting.WaitableHandle());
  EXPECT_FALSE(AwaitExit(lasting_one, 200)) << "a process that does not end is given up on";
  EXPECT_TRUE(lasting.IsRunning());
}

// Several copies were ended: the wait lasts until the last one has gone,
// whichever goes first. The second is ended only when the wait is seen
// waiting for it (it asks whether to stop only while something still runs).
TEST(AwaitExitTest, WaitsForEveryProcessAskedToEnd) {
  ScratchDir scratch;
  Sleeper first(scratch.Path("first.exe"));
  Sleeper second(scratch.Path("second.exe"));
  ASSERT_TRUE(first.StartedRunning() && second.StartedRunning());
  std::vector<KernelHandle> ending;
  ending.push_back(first.WaitableHandle());
  ending.push_back(second.WaitableHandle());
  first.End(0);
  ASSERT_EQ(first.AwaitExitCode(), 0u);

  EXPECT_TRUE(AwaitExit(ending, kPatienceMs, [&second] {
    if (second.IsRunning()) second.End(0);
    return false;
  }));
  EXPECT_FALSE(second.IsRunning()) << "the wait returned while the second copy still ran";
}

// A stop request (the user closed the window) ends the wait while the
// process still runs. Another hand ends it 2 s later: a wait that did not
// heed the request would see that exit and report it.
TEST(AwaitExitTest, AStopRequestEndsTheWait) {
  ScratchDir scratch;
  Sleeper lasting(scratch.Path("lasting.exe"));
  ASSERT_TRUE(lasting.StartedRunning());
  std::vector<KernelHandle> ending;
  ending.push_back(lasting.WaitableHandle());
  std::thread ender([&lasting] {
    ::Sleep(2000);
    lasting.End(0);
  });
  EXPECT_FALSE(AwaitExit(ending, kPatienceMs, [] { return true; }))
      << "the wait went on after the stop request";
  ender.join();
}

}  // namespace
}  // namespace kelvo
