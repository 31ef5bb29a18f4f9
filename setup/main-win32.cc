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
