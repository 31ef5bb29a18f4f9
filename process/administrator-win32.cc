#include "process/administrator.h"

#include <vector>

#include "base/handle-win32.h"

namespace kelvo {
namespace {

// Enough for the group list of most tokens; larger lists get a second read.
constexpr DWORD kInitialGroupsSize = 1024;

// The thread's impersonation token when it has one, else the process token.
KernelHandle OpenQueryToken() {
  KernelHandle token;
  if (::OpenThreadToken(::GetCurrentThread(), TOKEN_QUERY, TRUE, token.Receive())) return token;
  if (::GetLastError() != ERROR_NO_TOKEN) return KernelHandle();
  if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.Receive())) return token;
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
using AllocatedSid = UniqueHandle<PSID, ::FreeSid>;

// S-1-5-32-544, the local Administrators group; empty when it cannot be built.
AllocatedSid AdministratorsSid() {
  SID_IDENTIFIER_AUTHORITY nt_authority = SECURITY_NT_AUTHORITY;
  AllocatedSid sid;
  if (!::AllocateAndInitializeSid(&nt_authority, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                  DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, sid.Receive()))
    return AllocatedSid();
  return sid;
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

}  // namespace kelvo
