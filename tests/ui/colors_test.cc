// High contrast is on only when the system's setting says so: the setting
// also carries flags that every system sets (the feature is available, it
// has a hot key), which must not turn the window's colours over. Wine
// refuses to change the setting, so the decision is tested on its flags.
#include <windows.h>

#include <gtest/gtest.h>

#include "ui/colors.h"

namespace kelvo {
namespace {

TEST(HighContrastTest, OnlyTheOnFlagTurnsItOn) {
  const DWORD kEveryOtherFlag = HCF_AVAILABLE | HCF_HOTKEYACTIVE | HCF_CONFIRMHOTKEY |
                                HCF_HOTKEYSOUND | HCF_INDICATOR | HCF_HOTKEYAVAILABLE;
  const struct {
    const char* label;
    DWORD flags;
    bool on;
  } cases[] = {
      {"no flags", 0, false},
      {"available", HCF_AVAILABLE, false},
      {"available, with a hot key", kEveryOtherFlag, false},
      {"on", HCF_HIGHCONTRASTON, true},
      {"on, with every other flag", HCF_HIGHCONTRASTON | kEveryOtherFlag, true},
  };
  for (const auto& c : cases) EXPECT_EQ(HighContrastOn(c.flags), c.on) << c.label;
}

}  // namespace
}  // namespace kelvo
