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
  int logo_icon_size;  // the logo's icon, square
  Bounds md5_label;    // the label sizes itself to its text from here
  Bounds copy_button;
  Bounds install_button;
  Bounds cancel_button;
  Bounds progress_bar;  // in the ready client area; kept along the
                        // bottom edge of the client area in both states
  int font_height;      // character heights in pixels
  int status_font_height;
  int picture_percent;  // the scale whose pictures are drawn, one of kPicturePercents
};

SetupLayout SetupLayoutForDpi(int dpi);

// Of the scales the pictures are drawn for (kPicturePercents): the largest
// one not above `dpi`, or the smallest.
int PicturePercentForDpi(int dpi);

// The place of `percent`, one of the scales the pictures are drawn for,
// among them: the steps from a picture's first resource to its one for
// `percent`.
int PictureScaleIndex(int percent);

}  // namespace kelvo
