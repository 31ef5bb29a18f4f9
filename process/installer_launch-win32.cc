#include "process/installer_launch.h"

#include <objbase.h>
#include <shellapi.h>

#include "base/exception.h"
#include "base/messages.h"
#include "base/system_library-win32.h"
#include "base/unicode-win32.h"
#include "process/administrator.h"

namespace kelvo {
namespace {

// Starts `file_name` directly. ShellExecute answers a value above 32 on
// success; on failure the last error says why, or else the value does
// (some values, such as 2 for a missing file, are the system's codes).
void ShellOpen(const std::string& file_name, const LaunchPlan& plan, HWND owner_window) {
  ::SetLastError(ERROR_SUCCESS);
  HINSTANCE instance =
      ::ShellExecuteW(owner_window, Widen(plan.verb).c_str(), Widen(file_name).c_str(),
                      Widen(plan.parameters).c_str(), nullptr, plan.show_command);
  INT_PTR value = reinterpret_cast<INT_PTR>(instance);
  if (value > 32) return;
  unsigned long code = ::GetLastError();
  RaiseOSError(code != ERROR_SUCCESS ? code : static_cast<unsigned long>(value));
}

// Starts `file_name` through the elevation request, synchronously, with
// failures reported by the caller rather than by a system dialog.
void ShellRequestElevation(const std::string& file_name, const LaunchPlan& plan,
                           HWND owner_window) {
  std::wstring wide_verb = Widen(plan.verb);
  std::wstring wide_file = Widen(file_name);
  std::wstring wide_parameters = Widen(plan.parameters);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.hwnd = owner_window;
  info.lpVerb = wide_verb.c_str();
  info.lpFile = wide_file.c_str();
  info.lpParameters = wide_parameters.c_str();
  info.lpDirectory = nullptr;
  info.nShow = plan.show_command;
  if (!::ShellExecuteExW(&info)) RaiseLastOSError();
}

// The shell may hand a start to extensions that use COM, so it asks its
// callers for a single-threaded apartment without OLE1's DDE. The apartment
// stays for the thread's life: the window's screen-reader objects live in
// it too. A thread already in one keeps it.
void EnterShellApartment() {
  using InitializeFunction = HRESULT(WINAPI*)(void*, DWORD);
  auto initialize =
      ExportedFunction<InitializeFunction>(LoadSystemLibrary(L"ole32.dll"), "CoInitializeEx");
  if (initialize) initialize(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
}

}  // namespace

void CarryOutLaunch(const LaunchPlan& plan, const std::string& file_name, HWND owner_window) {
  HWND owner = plan.with_owner_window ? owner_window : nullptr;
  EnterShellApartment();
  if (plan.RequestsElevation()) {
    ShellRequestElevation(file_name, plan, owner);
  } else {
    ShellOpen(file_name, plan, owner);
  }
}

void LaunchInstaller(const std::string& file_name, const std::string& parameters,
                     HWND owner_window) {
  CarryOutLaunch(PlanInstallerLaunch(IsAdministrator(), parameters), file_name, owner_window);
}

}  // namespace kelvo
