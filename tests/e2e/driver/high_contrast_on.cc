// Linked into a test build of the setup program in place of the system's
// answer, which under Wine is always "off": this build is in high contrast
// unless HKCU\Software\Kelvo\Tests has HighContrast=0, so a test can switch
// it while the window is open (and then tell the window, as the system
// does, with WM_SETTINGCHANGE).
#include <windows.h>

#include "ui/colors.h"

namespace kelvo {

bool SystemHighContrast() {
  DWORD value = 1, size = sizeof value;
  ::RegGetValueW(HKEY_CURRENT_USER, L"Software\\Kelvo\\Tests", L"HighContrast", RRF_RT_REG_DWORD,
                 nullptr, &value, &size);
  return value != 0;
}

}  // namespace kelvo
