#include "process/install_right.h"

#include <shellapi.h>

#include <memory>
#include <vector>

#include "base/exception.h"
#include "base/handle-win32.h"
#include "base/messages.h"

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

struct SidDeleter {
  void operator()(void* sid) const { ::FreeSid(sid); }
};
using UniqueSid = std::unique_ptr<void, SidDeleter>;

// S-1-5-32-544, the local Administrators group; empty when it cannot be built.
UniqueSid AdministratorsSid() {
  SID_IDENTIFIER_AUTHORITY nt_authority = SECURITY_NT_AUTHORITY;
  PSID sid = nullptr;
  if (!::AllocateAndInitializeSid(&nt_authority, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                  DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &sid))
    return UniqueSid();
  return UniqueSid(sid);
}

}  // namespace

bool IsAdministrator() {
  std::vector<BYTE> block = CurrentGroups();
  if (block.empty()) return false;
  UniqueSid administrators = AdministratorsSid();
  if (!administrators) return false;
  const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(block.data());
  // Membership alone counts: a deny-only entry is still a match.
  for (DWORD i = 0; i < groups->GroupCount; ++i) {
    if (::EqualSid(administrators.get(), groups->Groups[i].Sid)) return true;
  }
  return false;
}

void ShellRunElevated(const std::string& file_name, const std::string& parameters,
                      HWND owner_window) {
  SHELLEXECUTEINFOA info{};
  info.cbSize = sizeof info;
  // Synchronous, and the caller reports failures itself.
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.hwnd = owner_window;
  info.lpVerb = "runas";
  info.lpFile = file_name.c_str();
  info.lpParameters = parameters.c_str();
  info.lpDirectory = nullptr;
  info.nShow = SW_SHOWNORMAL;
  if (!::ShellExecuteExA(&info)) RaiseLastOSError();
}

void LaunchInstaller(const std::string& file_name, const std::string& parameters,
                     HWND owner_window) {
  if (!IsAdministrator()) {
    ShellRunElevated(file_name, "", nullptr);
    return;
  }
  HINSTANCE instance = ::ShellExecuteA(owner_window, "Open", file_name.c_str(),
                                       parameters.c_str(), nullptr, SW_SHOW);
  // Values up to 32 are errors; some (2 = SE_ERR_FNF) share the system's codes.
  unsigned long code = ::GetLastError();
  INT_PTR value = reinterpret_cast<INT_PTR>(instance);
  if (value > 32) return;
  RaiseOSError(code != 0 ? code : static_cast<unsigned long>(value));
}

}  // namespace kelvo
