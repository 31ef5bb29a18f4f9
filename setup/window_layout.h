// The setup window's layout as one function of the display's DPI: every
// size and position is given for 96 DPI and scaled as MulDiv does. The
// system adds the frame around the client area.
#pragma once

#include "ui/bounds.h"

namespace kelvo {

struct SetupLayout {
  Extent working_client;  // while the bar fills
  Extent ready_client;    // when the buttons show
  Bounds status_label;
  Bounds logo;
  int logo_icon_size;      // the logo's icon, square
  Bounds md5_label;        // the label sizes itself to its text from here
  Bounds copy_button;
  Bounds install_button;
  Bounds cancel_button;
  Bounds progress_bar;     // in the ready client area; kept along the
                           // bottom edge of the client area in both states
  int font_height;         // character heights in pixels
  int status_font_height;
  int picture_percent;     // the scale whose pictures are drawn: 100 to 200
};

SetupLayout SetupLayoutForDpi(int dpi);

// The pictures are made for 100, 125, 150, 175 and 200%: the largest one
// not above `dpi`, or 100.
int PicturePercentForDpi(int dpi);

}  // namespace kelvo
