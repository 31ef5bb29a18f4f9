// The helper programs built beside the Windows tests, as paths that the
// Windows side can open.
#pragma once

#include <algorithm>
#include <string>

namespace kelvo::testing {

// The build gives host paths; Wine shows the host's root as drive Z:.
inline std::string WindowsPath(std::string path) {
  if (path.empty() || path[0] != '/') return path;
  std::replace(path.begin(), path.end(), '/', '\\');
  return "Z:" + path;
}

// Runs until ended from outside or until the process whose id is its second
// argument ends; sets the named event of its first argument once running.
inline std::string SleeperPath() { return WindowsPath(KELVO_PROCESS_SLEEPER); }

// Calls TerminateProcessesByName with its own file name; exit code 41 when
// it ended another process, 40 when none, 0 when it ended itself.
inline std::string TerminateOwnNamePath() { return WindowsPath(KELVO_TERMINATE_OWN_NAME); }

// Writes its raw command line into the file named by kCommandLineFileVariable.
inline std::string CommandLineRecorderPath() { return WindowsPath(KELVO_COMMAND_LINE_RECORDER); }
inline constexpr char kCommandLineFileVariable[] = "KELVO_COMMAND_LINE_FILE";

}  // namespace kelvo::testing
