// A flat button drawn from a picture (its format: ui/picture_format.h).
// Pixels of the picture's bottom-left colour are transparent; in high
// contrast the picture takes the scheme's button colours. A thin raised
// frame shows while the pointer is over it; while it is held down (by the
// mouse or Space) the frame is sunken and the picture moves one pixel right
// and down. A press and a release inside it, Space, Enter (through its
// form) or BM_CLICK is a click, reported to the parent as WM_COMMAND with
// BN_CLICKED and the button's id. It takes the focus (WS_TABSTOP) and shows
// it with a dotted mark when the window's keyboard cues say so. Its window
// text is its name, which screen readers announce.
#pragma once

#include <windows.h>

#include <string>

#include "ui/colors.h"
#include "ui/controls.h"
#include "ui/gdi.h"

namespace kelvo {

class PictureButton {
 public:
  PictureButton(HWND parent, int id, const std::string& name, bool visible);
  HWND Handle() const { return window_.Get(); }
  void Show() { ::ShowWindow(Handle(), SW_SHOW); }
  // Places the button and gives it the picture resource `bitmap_id`, drawn
  // for `picture_dpi`, in the form's `colors`; a window of a higher DPI
  // gets it scaled smoothly.
  void Place(const Bounds& bounds, int bitmap_id, int picture_dpi, int dpi,
             const FormColors& colors);

 private:
  template <class T>
  friend LRESULT CALLBACK ObjectWindowProc(HWND, UINT, WPARAM, LPARAM);

  struct Picture {
    Bitmap bitmap;  // already composed onto the background colour
    SIZE size = {};
  };
  static Picture LoadComposedPicture(int bitmap_id, const FormColors& colors);
  static Picture Stretched(const Picture& picture, SIZE size);

  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam);
  void OnUncaughtException() {}  // nothing here raises
  void OnPaint();
  void OnMouseMove(POINT point);
  void OnMouseLeave();
  // Asks for WM_MOUSELEAVE once the pointer leaves the button.
  void TrackMouseLeave();
  void OnLeftButtonDown();
  void OnLeftButtonUp(POINT point);
  void OnCaptureChanged();
  void OnKeyDown(WPARAM key);
  void OnKeyUp(WPARAM key);
  void Click();
  bool FocusShown() const;

  bool Contains(POINT point) const;
  bool ShownDown() const { return (pressed_ && hovered_) || space_down_; }
  void Paint(HDC dc);
  void Redraw() { ::InvalidateRect(Handle(), nullptr, FALSE); }

  int id_;
  COLORREF background_ = 0;
  Picture picture_;
  bool hovered_ = false;
  bool pressed_ = false;
  bool space_down_ = false;
  Window window_;
};

}  // namespace kelvo
