#include "base/file_holders.h"

#include <windows.h>
#include <restartmanager.h>

#include "base/system.h"
#include "base/system_library-win32.h"
#include "base/unicode-win32.h"

namespace kelvo {
namespace {

using StartSessionFunction = DWORD(WINAPI*)(DWORD* session, DWORD flags, WCHAR key[]);
using EndSessionFunction = DWORD(WINAPI*)(DWORD session);
using RegisterResourcesFunction = DWORD(WINAPI*)(DWORD session, UINT file_count, LPCWSTR files[],
                                                 UINT process_count, RM_UNIQUE_PROCESS processes[],
                                                 UINT service_count, LPCWSTR services[]);
using GetListFunction = DWORD(WINAPI*)(DWORD session, UINT* needed, UINT* count,
                                       RM_PROCESS_INFO infos[], DWORD* reboot_reasons);

// At most this many holders are named; a file that more hold (a rare
// thing) keeps today's text.
constexpr UINT kMostHolders = 8;

}  // namespace

// The Restart Manager's functions come from System32 only and are never
// imported: a system without it (or a DLL planted beside the program)
// changes nothing.
std::string RestartManagerHolders(const std::string& path) {
  HMODULE module = LoadSystemLibrary(L"rstrtmgr.dll");
  auto start_session = ExportedFunction<StartSessionFunction>(module, "RmStartSession");
  auto end_session = ExportedFunction<EndSessionFunction>(module, "RmEndSession");
  auto register_resources =
      ExportedFunction<RegisterResourcesFunction>(module, "RmRegisterResources");
  auto get_list = ExportedFunction<GetListFunction>(module, "RmGetList");
  // Nothing that can raise runs while the session is open.
  std::wstring file = Widen(FullPathName(path));
  LPCWSTR files[] = {file.c_str()};
  DWORD session = 0;
  WCHAR key[CCH_RM_SESSION_KEY + 1] = {};
  if (!start_session || !end_session || !register_resources || !get_list ||
      start_session(&session, 0, key) != ERROR_SUCCESS)
    return {};
  RM_PROCESS_INFO infos[kMostHolders];
  UINT needed = 0, count = kMostHolders;
  DWORD reasons = 0;
  bool listed = register_resources(session, 1, files, 0, nullptr, 0, nullptr) == ERROR_SUCCESS &&
                get_list(session, &needed, &count, infos, &reasons) == ERROR_SUCCESS;
  end_session(session);
  std::string list;
  for (UINT i = 0; listed && i < count && i < kMostHolders; ++i) {
    RM_PROCESS_INFO& info = infos[i];
    // Each name ends within its field, whatever the list holds.
    info.strAppName[CCH_RM_MAX_APP_NAME] = info.strServiceShortName[CCH_RM_MAX_SVC_NAME] = 0;
    AddHolder(list, Narrow(info.strAppName), Narrow(info.strServiceShortName),
              info.Process.dwProcessId);
  }
  return list;
}

}  // namespace kelvo
