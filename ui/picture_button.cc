#include "ui/picture_button.h"

#include <windowsx.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "base/exception.h"
#include "base/messages.h"
#include "base/system.h"
#include "ui/window_classes.h"

namespace kelvo {
namespace {

BITMAPINFO TopDown32BitInfo(SIZE size) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = size.cx;
  info.bmiHeader.biHeight = -size.cy;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

}  // namespace

// The bitmap resource with every pixel of its bottom-left colour replaced by
// `background`. The button's background never changes, so transparency is
// settled once here instead of masking on every paint.
PictureButton::Picture PictureButton::LoadComposedPicture(int bitmap_id, COLORREF background) {
  Bitmap source(static_cast<HBITMAP>(::LoadImageW(::GetModuleHandleW(nullptr),
                                                  MAKEINTRESOURCEW(bitmap_id), IMAGE_BITMAP,
                                                  0, 0, LR_CREATEDIBSECTION)));
  BITMAP header = {};
  if (!source || !::GetObjectW(source.Get(), sizeof header, &header)) return {};
  SIZE size = {header.bmWidth, header.bmHeight};
  BITMAPINFO info = TopDown32BitInfo(size);
  std::vector<uint32_t> pixels(size.cx * size.cy);
  ScreenDC screen(::GetDC(nullptr));
  ::GetDIBits(screen.Get(), source.Get(), 0, size.cy, pixels.data(), &info, DIB_RGB_COLORS);
  uint32_t transparent = pixels[(size.cy - 1) * size.cx] & 0xFFFFFF;
  uint32_t fill = GetRValue(background) << 16 | GetGValue(background) << 8 | GetBValue(background);
  for (uint32_t& pixel : pixels)
    if ((pixel & 0xFFFFFF) == transparent) pixel = fill;
  Bitmap composed(::CreateCompatibleBitmap(screen.Get(), size.cx, size.cy));
  ::SetDIBits(screen.Get(), composed.Get(), 0, size.cy, pixels.data(), &info, DIB_RGB_COLORS);
  return {std::move(composed), size};
}

PictureButton::PictureButton(HWND parent, int id, const Bounds& bounds, int bitmap_id,
                               COLORREF background, bool visible)
    : id_(id),
      background_(background),
      picture_(LoadComposedPicture(bitmap_id, background)) {
  RegisterObjectWindowClass(kPictureButtonClass, ObjectWindowProc<PictureButton>, nullptr);
  ::CreateWindowExW(0, kPictureButtonClass, L"", WS_CHILD | (visible ? WS_VISIBLE : 0),
                    bounds.left, bounds.top, bounds.width, bounds.height, parent,
                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                    ::GetModuleHandleW(nullptr), this);
  if (!window_) RaiseLastOSError();
}

LRESULT PictureButton::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  POINT point = {GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
  switch (message) {
    case WM_PAINT:
      OnPaint();
      return 0;
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT covers every pixel
    case WM_MOUSEMOVE:
      OnMouseMove(point);
      return 0;
    case WM_MOUSELEAVE:
      OnMouseLeave();
      return 0;
    case WM_LBUTTONDOWN:
      OnLeftButtonDown();
      return 0;
    case WM_LBUTTONUP:
      OnLeftButtonUp(point);
      return 0;
    case WM_CAPTURECHANGED:
      OnCaptureChanged();
      return 0;
  }
  return ::DefWindowProcW(Handle(), message, wparam, lparam);
}

void PictureButton::OnPaint() {
  PAINTSTRUCT paint;
  HDC dc = ::BeginPaint(Handle(), &paint);
  Paint(dc);
  ::EndPaint(Handle(), &paint);
}

void PictureButton::Paint(HDC dc) {
  RECT client;
  ::GetClientRect(Handle(), &client);
  Brush background(::CreateSolidBrush(background_));
  ::FillRect(dc, &client, background.Get());
  int shift = ShownDown() ? 1 : 0;
  if (picture_.bitmap) {
    MemoryDC source(::CreateCompatibleDC(dc));
    SelectedObject picture(source.Get(), picture_.bitmap.Get());
    SIZE size = picture_.size;
    ::BitBlt(dc, (client.right - size.cx) / 2 + shift, (client.bottom - size.cy) / 2 + shift,
             size.cx, size.cy, source.Get(), 0, 0, SRCCOPY);
  }
  if (ShownDown()) {
    ::DrawEdge(dc, &client, BDR_SUNKENOUTER, BF_RECT);
  } else if (hovered_ && !pressed_) {
    ::DrawEdge(dc, &client, BDR_RAISEDINNER, BF_RECT);
  }
}

bool PictureButton::Contains(POINT point) const {
  RECT client;
  ::GetClientRect(Handle(), &client);
  return ::PtInRect(&client, point) != FALSE;
}

void PictureButton::OnMouseMove(POINT point) {
  bool inside = Contains(point);
  if (inside == hovered_) return;
  hovered_ = inside;
  if (inside && !pressed_) TrackMouseLeave();
  Redraw();
}

void PictureButton::TrackMouseLeave() {
  TRACKMOUSEEVENT track = {sizeof track, TME_LEAVE, Handle(), 0};
  ::TrackMouseEvent(&track);
}

void PictureButton::OnMouseLeave() {
  if (pressed_) return;  // while captured, WM_MOUSEMOVE tells inside from outside
  hovered_ = false;
  Redraw();
}

void PictureButton::OnLeftButtonDown() {
  pressed_ = true;
  hovered_ = true;
  ::SetCapture(Handle());
  Redraw();
}

void PictureButton::OnLeftButtonUp(POINT point) {
  if (!pressed_) return;
  bool click = Contains(point);
  ::ReleaseCapture();  // OnCaptureChanged ends the press
  hovered_ = click;
  if (click) TrackMouseLeave();
  Redraw();
  if (click)
    ::SendMessageW(::GetParent(Handle()), WM_COMMAND, MAKEWPARAM(id_, BN_CLICKED),
                   reinterpret_cast<LPARAM>(Handle()));
}

void PictureButton::OnCaptureChanged() {
  if (!pressed_) return;
  pressed_ = false;
  Redraw();
}

}  // namespace kelvo
