// The colours a form and its controls draw with: the form's own, or in
// high contrast the system's pairs, so that text stays readable in whatever
// scheme the user chose (white on white otherwise, in a dark one).
#pragma once

#include <windows.h>

namespace kelvo {

struct FormColors {
  bool high_contrast;
  COLORREF background;   // the form and its labels
  COLORREF text;         // its labels' text
  COLORREF button_face;  // picture buttons: their background,
  COLORREF button_text;  // and in high contrast their captions and frames
};

// Whether the user has asked for high contrast (SPI_GETHIGHCONTRAST).
bool SystemHighContrast();
// Whether the flags of that setting say high contrast is on; HCF_AVAILABLE
// only says that the system offers it.
bool HighContrastOn(DWORD setting_flags);

// The colours of a form whose own background is `own_background`.
FormColors ChooseFormColors(bool high_contrast, COLORREF own_background);

}  // namespace kelvo
