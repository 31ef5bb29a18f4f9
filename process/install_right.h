// Administrator check and installer launch. Windows only.
#pragma once

#include <windows.h>

#include <string>

namespace kelvo {

// True when the current security context holds S-1-5-32-544.
bool IsAdministrator();

// Starts `file_name` with the shell verb "runas". Raises EOSError on failure.
void ShellRunElevated(const std::string& file_name, const std::string& parameters,
                      HWND owner_window);

// Administrator: "Open" with `parameters` and `owner_window`; otherwise
// ShellRunElevated without parameters or owner. Raises EOSError on failure.
void LaunchInstaller(const std::string& file_name, const std::string& parameters,
                     HWND owner_window);

}  // namespace kelvo
