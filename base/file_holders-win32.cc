#include "base/file_holders.h"

#include <windows.h>
#include <restartmanager.h>

#include <algorithm>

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

// The Restart Manager's functions, from System32 only and never imported:
// a system without it (or a DLL planted beside the program) changes nothing.
struct RestartManager {
  StartSessionFunction start_session = nullptr;
  EndSessionFunction end_session = nullptr;
  RegisterResourcesFunction register_resources = nullptr;
  GetListFunction get_list = nullptr;

  bool Complete() const { return start_session && end_session && register_resources && get_list; }
};

RestartManager BindRestartManager() {
  HMODULE module = LoadSystemLibrary(L"rstrtmgr.dll");
  RestartManager manager;
  manager.start_session = ExportedFunction<StartSessionFunction>(module, "RmStartSession");
  manager.end_session = ExportedFunction<EndSessionFunction>(module, "RmEndSession");
  manager.register_resources =
      ExportedFunction<RegisterResourcesFunction>(module, "RmRegisterResources");
  manager.get_list = ExportedFunction<GetListFunction>(module, "RmGetList");
  return manager;
}

// A Restart Manager session, ended with its owner.
class RestartSession {
 public:
  explicit RestartSession(const RestartManager& manager) : manager_(manager) {
    WCHAR key[CCH_RM_SESSION_KEY + 1] = {};
    started_ = manager_.start_session(&handle_, 0, key) == ERROR_SUCCESS;
  }
  ~RestartSession() {
    if (started_) manager_.end_session(handle_);
  }
  RestartSession(const RestartSession&) = delete;
  RestartSession& operator=(const RestartSession&) = delete;

  bool Started() const { return started_; }
  DWORD Handle() const { return handle_; }

 private:
  const RestartManager& manager_;
  DWORD handle_ = 0;
  bool started_ = false;
};

// A fixed-size field's text, up to its first NUL.
std::string FieldText(const WCHAR* field, size_t capacity) {
  return Narrow(std::wstring(field, ::wcsnlen(field, capacity)));
}

// The processes of the list, asked again while it grows between the calls
// (a few times at most); empty on a failure.
std::vector<RM_PROCESS_INFO> AffectedProcesses(const RestartManager& manager, DWORD session) {
  std::vector<RM_PROCESS_INFO> infos;
  for (int attempt = 0; attempt < 3; ++attempt) {
    UINT needed = 0, count = static_cast<UINT>(infos.size());
    DWORD reasons = 0;
    DWORD result = manager.get_list(session, &needed, &count, infos.data(), &reasons);
    if (result == ERROR_SUCCESS) {
      infos.resize(std::min<size_t>(count, infos.size()));
      return infos;
    }
    if (result != ERROR_MORE_DATA || needed <= infos.size()) break;
    infos.resize(needed);
  }
  return {};
}

}  // namespace

std::vector<FileHolder> RestartManagerHolders(const std::string& path) {
  static const RestartManager manager = BindRestartManager();
  if (!manager.Complete()) return {};
  RestartSession session(manager);
  if (!session.Started()) return {};
  std::wstring file = Widen(FullPathName(path));
  LPCWSTR files[] = {file.c_str()};
  if (manager.register_resources(session.Handle(), 1, files, 0, nullptr, 0, nullptr) !=
      ERROR_SUCCESS)
    return {};
  std::vector<FileHolder> holders;
  for (const RM_PROCESS_INFO& info : AffectedProcesses(manager, session.Handle())) {
    FileHolder holder;
    holder.app_name = FieldText(info.strAppName, CCH_RM_MAX_APP_NAME + 1);
    holder.service_short_name = FieldText(info.strServiceShortName, CCH_RM_MAX_SVC_NAME + 1);
    holder.process_id = info.Process.dwProcessId;
    holders.push_back(std::move(holder));
  }
  return holders;
}

}  // namespace kelvo
