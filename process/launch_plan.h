// How the unpacked installer is started, decided without touching the
// system so that both ways can be tested anywhere.
#pragma once

#include <string>

namespace kelvo {

struct LaunchPlan {
  // Through ShellExecuteEx with "runas", so that the system asks for
  // elevation; otherwise directly through ShellExecute with "Open".
  bool elevated = false;
  std::string verb;
  std::string parameters;
  bool with_owner_window = false;
  int show_command = 0;  // SW_SHOW (5) or SW_SHOWNORMAL (1)
};

// An administrator starts the installer directly, with `parameters` and
// the setup window as owner. Anyone else asks for elevation, and then the
// installer gets no parameters and the request no owner window.
LaunchPlan PlanInstallerLaunch(bool is_administrator, const std::string& parameters);

}  // namespace kelvo
