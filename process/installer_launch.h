// Starting the unpacked installer. Windows only.
#pragma once

#include <windows.h>

#include <string>

#include "process/launch_plan.h"

namespace kelvo {

// Starts `file_name` as `plan` says. Raises Exception when the start fails.
void CarryOutLaunch(const LaunchPlan& plan, const std::string& file_name, HWND owner_window);

// PlanInstallerLaunch for the current user, carried out.
void LaunchInstaller(const std::string& file_name, const std::string& parameters,
                     HWND owner_window);

}  // namespace kelvo
