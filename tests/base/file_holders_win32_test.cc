// The Restart Manager's answers put at its calls, as Wine's names nobody:
// the file asked about is what the session is given, and the holders the
// system lists for it are worded (a program by its name, a service by its
// display name); a session that does not start names nobody.
#include <gtest/gtest.h>
#include <windows.h>

#include <cwchar>
#include <string>

#include "base/file_holders-win32.h"

namespace kelvo {
namespace {

// The files the stand-in session was given; the stand-in names holders of
// those only, as the system does.
std::wstring registered;

DWORD WINAPI StartSession(DWORD* session, DWORD, WCHAR key[]) {
  *session = 7;
  key[0] = L'\0';
  return ERROR_SUCCESS;
}
DWORD WINAPI NoSession(DWORD*, DWORD, WCHAR[]) { return ERROR_SEM_TIMEOUT; }
DWORD WINAPI EndSession(DWORD) { return ERROR_SUCCESS; }
DWORD WINAPI RegisterResources(DWORD, UINT file_count, LPCWSTR files[], UINT, RM_UNIQUE_PROCESS[],
                               UINT, LPCWSTR[]) {
  for (UINT i = 0; i < file_count; ++i) registered += files[i];
  return ERROR_SUCCESS;
}
DWORD WINAPI HoldersOfTheRegistered(DWORD, UINT* needed, UINT* count, RM_PROCESS_INFO infos[],
                                    DWORD* reasons) {
  *needed = *count = 0;
  *reasons = 0;
  if (registered.empty()) return ERROR_SUCCESS;
  infos[0] = {};
  infos[0].Process.dwProcessId = 4242;
  std::wcscpy(infos[0].strAppName, L"GlintframeInst.exe");
  infos[1] = {};
  infos[1].Process.dwProcessId = 1010;
  std::wcscpy(infos[1].strAppName, L"Windows Search");
  std::wcscpy(infos[1].strServiceShortName, L"WSearch");
  *needed = *count = 2;
  return ERROR_SUCCESS;
}

TEST(RestartManagerHoldersTest, TheFileIsRegisteredAndItsHoldersWorded) {
  const std::string path = "C:\\downloads\\GlintframeInst.exe";
  RestartManagerCalls calls{StartSession, EndSession, RegisterResources, HoldersOfTheRegistered};
  registered.clear();
  EXPECT_EQ(RestartManagerHoldersFrom(path, calls),
            "GlintframeInst.exe (4242), Windows Search (1010)");
  EXPECT_EQ(registered, L"C:\\downloads\\GlintframeInst.exe");

  calls.start_session = NoSession;
  registered.clear();
  EXPECT_EQ(RestartManagerHoldersFrom(path, calls), "");
  EXPECT_EQ(registered, L"");
}

}  // namespace
}  // namespace kelvo
