// The Restart Manager's calls behind RestartManagerHolders (file_holders.h),
// given, so that the tests can put its answers at the calls themselves:
// Wine's Restart Manager names nobody.
#pragma once

#include <windows.h>
#include <restartmanager.h>

#include <string>

namespace kelvo {

struct RestartManagerCalls {
  DWORD(WINAPI* start_session)(DWORD* session, DWORD flags, WCHAR key[]);
  DWORD(WINAPI* end_session)(DWORD session);
  DWORD(WINAPI* register_resources)
  (DWORD session, UINT file_count, LPCWSTR files[], UINT process_count,
   RM_UNIQUE_PROCESS processes[], UINT service_count, LPCWSTR services[]);
  DWORD(WINAPI* get_list)
  (DWORD session, UINT* needed, UINT* count, RM_PROCESS_INFO infos[], DWORD* reboot_reasons);
};

// RestartManagerHolders with the answers of `calls`; a missing one names
// nobody.
std::string RestartManagerHoldersFrom(const std::string& path, const RestartManagerCalls& calls);

}  // namespace kelvo
