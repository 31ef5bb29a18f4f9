// Window classes and control IDs of the setup program, stable so that test
// drivers can find its windows:
//   FindWindowA(kSetupWindowClass, nullptr), then GetDlgItem(window, id).
// Label1 and LbMD5 are "STATIC" controls (WM_GETTEXT reads their text),
// ProgressBar1 is "msctls_progress32" (PBM_GETPOS, PBM_GETRANGE), Image2 a
// "STATIC" icon, and the three buttons are windows of kPictureButtonClass
// (IsWindowVisible tells whether they are offered). A click on a button is a
// WM_LBUTTONDOWN and WM_LBUTTONUP inside it.
#pragma once

namespace kelvo {

inline constexpr char kSetupWindowClass[] = "TFrmUnzipSoft";
// The zero-size application window that carries the title for the task bar.
inline constexpr char kApplicationWindowClass[] = "TApplication";
inline constexpr char kPictureButtonClass[] = "TPictureButton";

enum SetupControlId : int {
  kLabel1Id = 1001,
  kImage2Id = 1002,
  kLbMD5Id = 1003,
  kBtnCopyToClipId = 1004,
  kBtnRunId = 1005,
  kBtnCloseId = 1006,
  kProgressBar1Id = 1007,
};

}  // namespace kelvo
