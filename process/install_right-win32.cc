#include "process/install_right.h"

#include <shellapi.h>

#include <vector>

#include "base/exception.h"
#include "base/handle-win32.h"
#include "base/messages.h"
#include "base/unicode-win32.h"
#include "process/launch_plan.h"

namespace kelvo {
namespace {

// Enough for the group list of most tokens; larger lists get a second read.
constexpr DWORD kInitialGroupsSize = 1024;

// The thread's impersonation token when it has one, else the process token.
KernelHandle OpenQueryToken() {
  HANDLE token = nullptr;
  if (::OpenThreadToken(::GetCurrentThread(), TOKEN_QUERY, TRUE, &token))
    return KernelHandle(token);
  if (::GetLastError() != ERROR_NO_TOKEN) return KernelHandle();
  if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return KernelHandle(token);
  return KernelHandle();
}

// The TOKEN_GROUPS block of `token`; empty when it cannot be read.
std::vector<BYTE> ReadGroups(HANDLE token) {
  std::vector<BYTE> block(kInitialGroupsSize);
  DWORD needed = 0;
  if (::GetTokenInformation(token, TokenGroups, block.data(), kInitialGroupsSize, &needed))
    return block;
  if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed == 0) return {};
  block.resize(needed);
  if (::GetTokenInformation(token, TokenGroups, block.data(), needed, &needed)) return block;
  return {};
}

// The groups of the current security context, the token closed again.
std::vector<BYTE> CurrentGroups() {
  KernelHandle token = OpenQueryToken();
  if (!token) return {};
  return ReadGroups(token.Get());
}

// A SID built by AllocateAndInitializeSid, released with FreeSid.
struct AllocatedSidTraits {
  using Type = PSID;
  static Type Invalid() { return nullptr; }
  static void Close(Type sid) { ::FreeSid(sid); }
};
using AllocatedSid = UniqueHandle<AllocatedSidTraits>;

// S-1-5-32-544, the local Administrators group; empty when it cannot be built.
AllocatedSid AdministratorsSid() {
  SID_IDENTIFIER_AUTHORITY nt_authority = SECURITY_NT_AUTHORITY;
  PSID sid = nullptr;
  if (!::AllocateAndInitializeSid(&nt_authority, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                  DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &sid))
    return AllocatedSid();
  return AllocatedSid(sid);
}

// Starts `file_name` directly. ShellExecute answers a value above 32 on
// success; on failure the last error says why, or else the value does
// (some values, such as 2 for a missing file, are the system's codes).
void ShellOpen(const std::string& file_name, const LaunchPlan& plan, HWND owner_window) {
  ::SetLastError(ERROR_SUCCESS);
  HINSTANCE instance = ::ShellExecuteW(owner_window, Widen(plan.verb).c_str(),
                                       Widen(file_name).c_str(), Widen(plan.parameters).c_str(),
                                       nullptr, plan.show_command);
  INT_PTR value = reinterpret_cast<INT_PTR>(instance);
  if (value > 32) return;
  unsigned long code = ::GetLastError();
  RaiseOSError(code != ERROR_SUCCESS ? code : static_cast<unsigned long>(value));
}

}  // namespace

bool IsAdministrator() {
  std::vector<BYTE> block = CurrentGroups();
  if (block.empty()) return false;
  AllocatedSid administrators = AdministratorsSid();
  if (!administrators) return false;
  const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(block.data());
  // Membership alone counts: a deny-only entry is still a match.
  for (DWORD i = 0; i < groups->GroupCount; ++i) {
    if (::EqualSid(administrators.Get(), groups->Groups[i].Sid)) return true;
  }
  return false;
}

void ShellRunElevated(const std::string& file_name, const std::string& parameters,
                      HWND owner_window) {
  std::wstring wide_file = Widen(file_name);
  std::wstring wide_parameters = Widen(parameters);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // Synchronous, and the caller reports failures itself.
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.hwnd = owner_window;
  info.lpVerb = L"runas";
  info.lpFile = wide_file.c_str();
  info.lpParameters = wide_parameters.c_str();
  info.lpDirectory = nullptr;
  info.nShow = SW_SHOWNORMAL;
  if (!::ShellExecuteExW(&info)) RaiseLastOSError();
}

void CarryOutLaunch(const LaunchPlan& plan, const std::string& file_name, HWND owner_window) {
  HWND owner = plan.with_owner_window ? owner_window : nullptr;
  if (plan.elevated) {
    ShellRunElevated(file_name, plan.parameters, owner);
  } else {
    ShellOpen(file_name, plan, owner);
  }
}

void LaunchInstaller(const std::string& file_name, const std::string& parameters,
                     HWND owner_window) {
  CarryOutLaunch(PlanInstallerLaunch(IsAdministrator(), parameters), file_name, owner_window);
}

}  // namespace kelvo
