// The setup program's entry: product parameters, the application's title,
// the setup window, the message loop. Ends with exit code 0 on every path.
#include <windows.h>

#include "setup/application.h"
#include "setup/product_parameters.h"
#include "setup/UnzipSoftENUnit.h"

namespace kelvo {
namespace {

void RunSetup() noexcept {
  // The start-up guard: whatever escapes is dropped without a message.
  try {
    InitProductParameters();
    InstallerFileName = "GlintframeInst.exe";
    ContainerFileName = "install.dat";
    Application.Initialize();
    Application.SetTitle("Kelvo Glintframe");
    Application.CreateForm(FrmUnzipSoft);
    Application.Run();
  } catch (...) {
  }
}

}  // namespace
}  // namespace kelvo

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // Programs like this one run from download folders, where anyone may have
  // left a DLL: load DLLs from System32 only.
  ::SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  kelvo::RunSetup();
  return 0;
}
