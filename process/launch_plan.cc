/*
 * Turns the administrator answer into a complete launch plan: a direct start with parameters and
 * owner, or neither.
 */
#include "process/launch_plan.h"

namespace kelvo {
namespace {

constexpr int kShowNormal = 1;  // SW_SHOWNORMAL
constexpr int kShow = 5;        // SW_SHOW

}  // namespace

LaunchPlan PlanInstallerLaunch(bool is_administrator, const std::string& parameters) {
  if (is_administrator) return {kOpenVerb, parameters, true, kShow};
  return {kElevationVerb, "", false, kShowNormal};
}

}  // namespace kelvo
