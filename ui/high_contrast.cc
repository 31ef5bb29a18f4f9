// Alone in its file: a test build of the setup program links its own
// answer in place of this one, as Wine never reports high contrast.
#include "ui/colors.h"

namespace kelvo {

bool SystemHighContrast() {
  HIGHCONTRASTW setting = {};
  setting.cbSize = sizeof setting;
  return ::SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof setting, &setting, 0) &&
         HighContrastOn(setting.dwFlags);
}

}  // namespace kelvo
