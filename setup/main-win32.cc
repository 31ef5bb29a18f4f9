// The setup program's entry: the application with the product's title, the
// setup window, the message loop. Ends with exit code 0 on every path.
#include <windows.h>

#include <utility>

#include "base/path.h"
#include "base/system.h"
#include "base/system_library-win32.h"
#include "setup/command_line.h"
#include "setup/product.h"
#include "setup/resource_ids.h"
#include "setup/setup_window.h"
#include "setup/single_instance.h"
#include "ui/application.h"

namespace kelvo {
namespace {

// Programs like this one run from download folders, where anyone may have
// left a DLL: load DLLs from System32 only. The call is looked up at run
// time, as systems without the update that brings it lack it; there the
// current directory at least leaves the search path.
void RestrictDllSearchPath() {
  using SetDirectoriesFunction = BOOL(WINAPI*)(DWORD);
  auto set_directories = ExportedFunction<SetDirectoriesFunction>(
      ::GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories");
  if (set_directories && set_directories(LOAD_LIBRARY_SEARCH_SYSTEM32)) return;
  ::SetDllDirectoryW(L"");
}

// The process's inputs, read once.
SetupInputs ReadInputs() {
  SetupInputs inputs;
  inputs.executable_path = ExecutablePath();
  inputs.target_dir = ExtractFilePath(inputs.executable_path);
  inputs.installer_argument = CommandLineArgument(1);
  return inputs;
}

void RunSetup() noexcept {
  // The start-up guard: whatever escapes is dropped without a message.
  try {
    SetupInputs inputs = ReadInputs();
    SingleInstance instance(inputs.target_dir);
    if (!instance.IsFirst()) {
      SingleInstance::ActivateFirstWindow();
      return;
    }
    Application application(kGlintframe.display_name, KELVO_IDI_APPLICATION);
    SetupWindow window(application, kGlintframe, std::move(inputs));
    application.CreateMainForm(window);
    application.Run();
  } catch (...) {
    // The application that would show it went with the try block: end quietly.
  }
}

}  // namespace
}  // namespace kelvo

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  kelvo::RestrictDllSearchPath();
  kelvo::RunSetup();
  return 0;
}
