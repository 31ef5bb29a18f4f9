// Who starts the installer how: an administrator directly with the first
// argument, anyone else through the elevation request without it.
#include <gtest/gtest.h>

#include "process/launch_plan.h"

namespace kelvo {
namespace {

struct PlanCase {
  bool administrator;
  std::string parameters;
  LaunchPlan expected;
};

TEST(LaunchPlanTest, AdministratorOpensDirectlyOthersAskForElevationWithoutParameters) {
  const PlanCase cases[] = {
      {true, "/S /D=C:\\Program Files\\X", {"Open", "/S /D=C:\\Program Files\\X", true, 5}},
      {true, "", {"Open", "", true, 5}},
      {false, "/S /D=C:\\Program Files\\X", {"runas", "", false, 1}},
      {false, "", {"runas", "", false, 1}},
  };
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.administrator << " [" << c.parameters << "]");
    LaunchPlan plan = PlanInstallerLaunch(c.administrator, c.parameters);
    EXPECT_EQ(plan.RequestsElevation(), !c.administrator);
    EXPECT_EQ(plan.verb, c.expected.verb);
    EXPECT_EQ(plan.parameters, c.expected.parameters);
    EXPECT_EQ(plan.with_owner_window, c.expected.with_owner_window);
    EXPECT_EQ(plan.show_command, c.expected.show_command);
  }
}

}  // namespace
}  // namespace kelvo
