// Window classes and control IDs of the setup program, stable so that test
// drivers can find its windows:
//   FindWindowW(kSetupWindowClass, nullptr), then GetDlgItem(window, id).
// The status and md5 labels are "STATIC" controls (WM_GETTEXT reads their
// text), the progress bar is "msctls_progress32" (PBM_GETPOS, PBM_GETRANGE),
// the logo a "STATIC" icon, and the three buttons are windows of
// kPictureButtonClass (IsWindowVisible tells whether they are offered;
// their window text is their name). A click on a button is a WM_LBUTTONDOWN
// and WM_LBUTTONUP inside it; their creation order is the Tab order.
#pragma once

#include "ui/window_classes.h"

namespace kelvo {

inline constexpr wchar_t kSetupWindowClass[] = L"TFrmUnzipSoft";

enum SetupControlId : int {
  kStatusLabelId = 1001,
  kLogoId = 1002,
  kMd5LabelId = 1003,
  kCopyButtonId = 1004,
  kInstallButtonId = 1005,
  kCancelButtonId = 1006,
  kProgressBarId = 1007,
};

}  // namespace kelvo
