#include "setup/window_layout.h"

#include <algorithm>
#include <iterator>

#include "picture_facts.h"

namespace kelvo {
namespace {

// At 96 DPI. The client areas are those of the window of 568 x 100
// (working) and 568 x 140 (ready) outer pixels under Wine's frame.
constexpr SetupLayout kLayoutAt96 = {
    {560, 73},                                                           // working_client
    {560, 113},                                                          // ready_client
    {80, 12, 305, 37},                                                   // status_label
    {28, 5, 34, 35},                                                     // logo
    32,                                                                  // logo_icon_size
    {81, 62, 23, 13},                                                    // md5_label
    {307, 59, 23, 22},                                                   // copy_button
    {393, 58, kInstallButtonExtent.width, kInstallButtonExtent.height},  // install_button
    {458, 58, kCancelButtonExtent.width, kCancelButtonExtent.height},    // cancel_button
    {0, 96, 560, 17},  // progress_bar, at the bottom of the ready client area
    11,                // font_height
    15,                // status_font_height
    100,               // picture_percent
};

}  // namespace

SetupLayout SetupLayoutForDpi(int dpi) {
  const SetupLayout& at96 = kLayoutAt96;
  SetupLayout layout = {
      ScaleForDpi(at96.working_client, dpi),
      ScaleForDpi(at96.ready_client, dpi),
      ScaleForDpi(at96.status_label, dpi),
      ScaleForDpi(at96.logo, dpi),
      ScaleForDpi(at96.logo_icon_size, dpi),
      ScaleForDpi(at96.md5_label, dpi),
      ScaleForDpi(at96.copy_button, dpi),
      ScaleForDpi(at96.install_button, dpi),
      ScaleForDpi(at96.cancel_button, dpi),
      ScaleForDpi(at96.progress_bar, dpi),
      ScaleForDpi(at96.font_height, dpi),
      ScaleForDpi(at96.status_font_height, dpi),
      PicturePercentForDpi(dpi),
  };
  return layout;
}

int PicturePercentForDpi(int dpi) {
  int chosen = kPicturePercents[0];
  for (int percent : kPicturePercents)
    if (percent * kDefaultDpi <= dpi * 100) chosen = percent;
  return chosen;
}

int PictureScaleIndex(int percent) {
  const int* first = std::begin(kPicturePercents);
  return static_cast<int>(std::find(first, std::end(kPicturePercents), percent) - first);
}

}  // namespace kelvo
