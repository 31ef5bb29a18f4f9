// How the unpacked installer is started, decided without touching the
// system so that both ways can be tested anywhere.
#pragma once

#include <string>

namespace kelvo {

inline constexpr char kOpenVerb[] = "Open";
// The verb that has the system ask for elevation before the start.
inline constexpr char kElevationVerb[] = "runas";

struct LaunchPlan {
  std::string verb;  // kOpenVerb or kElevationVerb
  std::string parameters;
  bool with_owner_window = false;
  int show_command = 0;  // SW_SHOW (5) or SW_SHOWNORMAL (1)

  bool RequestsElevation() const { return verb == kElevationVerb; }
};

// An administrator starts the installer directly, with `parameters` and
// the setup window as owner. Anyone else asks for elevation, and then the
// installer gets no parameters and the request no owner window.
LaunchPlan PlanInstallerLaunch(bool is_administrator, const std::string& parameters);

}  // namespace kelvo
