/*
 * Reads the high-contrast flag and picks a form's colours to match.
 */
#include "ui/colors.h"

namespace kelvo {

bool HighContrastOn(DWORD setting_flags) { return (setting_flags & HCF_HIGHCONTRASTON) != 0; }

FormColors ChooseFormColors(bool high_contrast, COLORREF own_background) {
  if (!high_contrast) {
    // Only the background is the form's own; its text follows the system's window text colour.
    COLORREF text = ::GetSysColor(COLOR_WINDOWTEXT);
    return {false, own_background, text, own_background, text};
  }
  return {true, ::GetSysColor(COLOR_WINDOW), ::GetSysColor(COLOR_WINDOWTEXT),
          ::GetSysColor(COLOR_BTNFACE), ::GetSysColor(COLOR_BTNTEXT)};
}

}  // namespace kelvo
