#include "base/file_holders.h"
#include "base/file_holders-win32.h"

#include <windows.h>
#include <restartmanager.h>

#include "base/system.h"
#include "base/system_library-win32.h"
#include "base/unicode-win32.h"

namespace kelvo {
namespace {

// At most this many holders are named; a file that more hold (a rare
// thing) keeps today's text.
constexpr UINT kMostHolders = 8;

}  // namespace

// The Restart Manager's functions come from System32 only and are never
// imported: a system without it (or a DLL planted beside the program)
// changes nothing.
std::string RestartManagerHolders(const std::string& path) {
  HMODULE module = LoadSystemLibrary(L"rstrtmgr.dll");
  RestartManagerCalls calls{
      ExportedFunction<decltype(RestartManagerCalls::start_session)>(module, "RmStartSession"),
      ExportedFunction<decltype(RestartManagerCalls::end_session)>(module, "RmEndSession"),
      ExportedFunction<decltype(RestartManagerCalls::register_resources)>(module,
                                                                          "RmRegisterResources"),
      ExportedFunction<decltype(RestartManagerCalls::get_list)>(module, "RmGetList")};
  return RestartManagerHoldersFrom(path, calls);
}

std::string RestartManagerHoldersFrom(const std::string& path, const RestartManagerCalls& calls) {
  // Nothing that can raise runs while the session is open.
  std::wstring file = Widen(FullPathName(path));
  LPCWSTR files[] = {file.c_str()};
  DWORD session = 0;
  WCHAR key[CCH_RM_SESSION_KEY + 1] = {};
  if (!calls.start_session || !calls.end_session || !calls.register_resources || !calls.get_list ||
      calls.start_session(&session, 0, key) != ERROR_SUCCESS)
    return {};
  RM_PROCESS_INFO infos[kMostHolders];
  UINT needed = 0, count = kMostHolders;
  DWORD reasons = 0;
  bool listed =
      calls.register_resources(session, 1, files, 0, nullptr, 0, nullptr) == ERROR_SUCCESS &&
      calls.get_list(session, &needed, &count, infos, &reasons) == ERROR_SUCCESS;
  calls.end_session(session);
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
