// A flat button drawn from a picture, without caption or keyboard focus.
// Pixels of the picture's bottom-left colour are transparent. A thin raised
// frame shows while the pointer is over it; while it is held down the frame
// is sunken and the picture moves one pixel right and down. A press and a
// release inside it is a click, reported to the parent as WM_COMMAND with
// BN_CLICKED and the button's id.
#pragma once

#include <windows.h>

#include "ui/controls.h"
#include "ui/gdi.h"

namespace kelvo {

class PictureButton {
 public:
  PictureButton(HWND parent, int id, const Bounds& bounds, int bitmap_id, COLORREF background,
                bool visible);
  HWND Handle() const { return window_.Get(); }
  void Show() { ::ShowWindow(Handle(), SW_SHOW); }

 private:
  template <class T>
  friend LRESULT CALLBACK ObjectWindowProc(HWND, UINT, WPARAM, LPARAM);

  struct Picture {
    Bitmap bitmap;  // already composed onto the background colour
    SIZE size = {};
  };
  static Picture LoadComposedPicture(int bitmap_id, COLORREF background);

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

  bool Contains(POINT point) const;
  bool ShownDown() const { return pressed_ && hovered_; }
  void Paint(HDC dc);
  void Redraw() { ::InvalidateRect(Handle(), nullptr, FALSE); }

  int id_;
  COLORREF background_;
  Picture picture_;
  bool hovered_ = false;
  bool pressed_ = false;
  Window window_;
};

}  // namespace kelvo
