/*
 * Turns a compressed picture resource into a bitmap and runs a button window around it. Place()
 * does the costly work once: unpacking, recolouring, filling the transparent pixels and enlarging;
 * painting then copies the result. Input handlers change hovered_, pressed_ and space_down_ and
 * invalidate the window, and Paint() derives the look from these flags. A mouse press holds the
 * capture and ends only in OnCaptureChanged(). Clicks by mouse, Space and BM_CLICK meet in
 * Click(), which tells the parent.
 */
#include "ui/picture_button.h"

#include <windowsx.h>

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "base/exception.h"
#include "base/messages.h"
#include "base/system.h"
#include "base/unicode-win32.h"
#include "ui/accessible_button.h"
#include "ui/picture_format.h"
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

// Larger than any picture of the program at 200%.
constexpr uLongf kMaxPictureBytes = 1 << 20;

// The pixels (0x00RRGGBB, top row first) of a picture resource in the
// format of ui/picture_format.h. Empty when the resource is missing or
// damaged.
std::vector<uint32_t> LoadCompressedBitmap(int resource_id, SIZE* size) {
  HRSRC found = ::FindResourceW(nullptr, MAKEINTRESOURCEW(resource_id),
                                MAKEINTRESOURCEW(10));  // RT_RCDATA
  HGLOBAL loaded = found ? ::LoadResource(nullptr, found) : nullptr;
  const auto* data = loaded ? static_cast<const unsigned char*>(::LockResource(loaded)) : nullptr;
  DWORD stored = found ? ::SizeofResource(nullptr, found) : 0;
  if (!data || stored < kPictureSizeFieldBytes) return {};
  // Bytes 36 03 00 00 (hex) give 0x336, or 822. The top byte is widened first because shifting it
  // as an int could reach the sign bit.
  uLongf length = data[0] | data[1] << 8 | data[2] << 16 | static_cast<uLongf>(data[3]) << 24;
  // Both limits come before the allocation: the lower one lets the header be copied whole, the
  // upper one stops a damaged field from asking for gigabytes.
  if (length < sizeof(BITMAPINFOHEADER) || length > kMaxPictureBytes) return {};
  std::vector<unsigned char> dib(length);
  // uncompress() takes the buffer's size in `length` and puts the count of bytes written there, so
  // a stream that ends short is refused as well.
  if (::uncompress(dib.data(), &length, data + kPictureSizeFieldBytes,
                   stored - kPictureSizeFieldBytes) != Z_OK ||
      length != dib.size())
    return {};
  BITMAPINFOHEADER header;
  std::memcpy(&header, dib.data(), sizeof header);
  LONG width = header.biWidth, height = header.biHeight;
  // Rows are padded to 4 bytes: 5 pixels take 15 bytes, so the stride is 16.
  size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
  if (header.biBitCount != 24 || header.biCompression != BI_RGB || width <= 0 || height <= 0 ||
      header.biSize != sizeof header || stride * height > dib.size() - sizeof header)
    return {};
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
  for (LONG y = 0; y < height; ++y) {
    const unsigned char* row = dib.data() + sizeof header + stride * (height - 1 - y);
    for (LONG x = 0; x < width; ++x, row += 3)
      pixels[y * width + x] = row[2] << 16 | row[1] << 8 | row[0];
  }
  *size = {width, height};
  return pixels;
}

// A pixel's lightness, 0 to 255 * 1000.
int Lightness(uint32_t pixel) {
  return 299 * (pixel >> 16 & 0xFF) + 587 * (pixel >> 8 & 0xFF) + 114 * (pixel & 0xFF);
}

// COLORREF keeps red in its lowest byte where the pixels keep blue: 0x030201 becomes 0x010203.
uint32_t PixelOf(COLORREF color) {
  return GetRValue(color) << 16 | GetGValue(color) << 8 | GetBValue(color);
}

// `from` moved `part` of `whole` of the way to `to`.
uint32_t Blend(COLORREF from, COLORREF to, int part, int whole) {
  // Signed arithmetic lets a channel fall as well as rise: from 240 to 0, 1 part of 4 gives 180.
  auto channel = [&](int a, int b) { return static_cast<uint32_t>(a + (b - a) * part / whole); };
  return channel(GetRValue(from), GetRValue(to)) << 16 |
         channel(GetGValue(from), GetGValue(to)) << 8 | channel(GetBValue(from), GetBValue(to));
}

// In high contrast a picture shows in the scheme's button colours: each
// pixel takes as much of the text colour as it is dark within the picture,
// so a dark caption and frame on a light face become the scheme's text on
// its face, in whatever scheme the user chose.
void ToSchemeColors(std::vector<uint32_t>& pixels, uint32_t transparent, COLORREF face,
                    COLORREF text) {
  int lightest = 0, darkest = 255 * 1000;
  for (uint32_t pixel : pixels) {
    if (pixel == transparent) continue;
    lightest = std::max(lightest, Lightness(pixel));
    darkest = std::min(darkest, Lightness(pixel));
  }
  // A picture of a single opaque colour has no range; 1 avoids dividing by zero, and its opaque
  // pixels become `face`.
  int range = std::max(1, lightest - darkest);
  // With lightest 200000 and darkest 50000, a pixel of 125000 moves 75000 of 150000, halfway from
  // face to text.
  for (uint32_t& pixel : pixels)
    if (pixel != transparent) pixel = Blend(face, text, lightest - Lightness(pixel), range);
}

}  // namespace

// The picture with every pixel of its bottom-left colour, the transparent
// one (ui/picture_format.h), replaced by the form's background, in high
// contrast in the scheme's colours. The colours change only with a new
// layout, so transparency is settled here instead of masking on every paint.
PictureButton::Picture PictureButton::LoadComposedPicture(int bitmap_id, const FormColors& colors) {
  SIZE size = {};
  std::vector<uint32_t> pixels = LoadCompressedBitmap(bitmap_id, &size);
  if (pixels.empty()) return {};
  BITMAPINFO info = TopDown32BitInfo(size);
  // The first pixel of the last row, index 3 in a 3 by 2 picture; read before recolouring changes
  // the others.
  uint32_t transparent = pixels[(size.cy - 1) * size.cx];
  if (colors.high_contrast)
    ToSchemeColors(pixels, transparent, colors.button_face, colors.button_text);
  uint32_t fill = PixelOf(colors.background);
  for (uint32_t& pixel : pixels)
    if (pixel == transparent) pixel = fill;
  ScreenDC screen(::GetDC(nullptr));
  Bitmap composed(::CreateCompatibleBitmap(screen.Get(), size.cx, size.cy));
  ::SetDIBits(screen.Get(), composed.Get(), 0, size.cy, pixels.data(), &info, DIB_RGB_COLORS);
  return {std::move(composed), size};
}

// Works on a picture already composed, so smoothing mixes its edges with the background and not
// with the transparent colour. GDI wants the brush origin set after HALFTONE is chosen.
PictureButton::Picture PictureButton::Stretched(const Picture& picture, SIZE size) {
  ScreenDC screen(::GetDC(nullptr));
  Bitmap stretched(::CreateCompatibleBitmap(screen.Get(), size.cx, size.cy));
  MemoryDC source(::CreateCompatibleDC(screen.Get()));
  MemoryDC target(::CreateCompatibleDC(screen.Get()));
  {
    SelectedObject from(source.Get(), picture.bitmap.Get());
    SelectedObject to(target.Get(), stretched.Get());
    ::SetStretchBltMode(target.Get(), HALFTONE);
    ::SetBrushOrgEx(target.Get(), 0, 0, nullptr);
    ::StretchBlt(target.Get(), 0, 0, size.cx, size.cy, source.Get(), 0, 0, picture.size.cx,
                 picture.size.cy, SRCCOPY);
  }
  return {std::move(stretched), size};
}

// The window stores this object's address, so the object must stay in place while the window
// lives. The button has no size until Place().
PictureButton::PictureButton(HWND parent, int id, const std::string& name, bool visible) : id_(id) {
  RegisterObjectWindowClass(kPictureButtonClass, ObjectWindowProc<PictureButton>, nullptr);
  ::CreateWindowExW(0, kPictureButtonClass, Widen(name).c_str(),
                    WS_CHILD | WS_TABSTOP | (visible ? WS_VISIBLE : 0), 0, 0, 0, 0, parent,
                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ::GetModuleHandleW(nullptr),
                    this);
  // ObjectWindowProc fills window_ on WM_NCCREATE, during the call above; if it is empty here,
  // creation failed.
  if (!window_) RaiseLastOSError();
}

// Can be called again for a new DPI or new colours: each call starts from the resource, so scaling
// losses do not add up.
void PictureButton::Place(const Bounds& bounds, int bitmap_id, int picture_dpi, int dpi,
                          const FormColors& colors) {
  background_ = colors.background;
  picture_ = LoadComposedPicture(bitmap_id, colors);
  // MulDiv rounds: 33 pixels drawn for 96 DPI become 50 at 144. At a lower DPI the picture keeps
  // its size.
  if (picture_.bitmap && dpi > picture_dpi) {
    SIZE size = {::MulDiv(picture_.size.cx, dpi, picture_dpi),
                 ::MulDiv(picture_.size.cy, dpi, picture_dpi)};
    picture_ = Stretched(picture_, size);
  }
  ::SetWindowPos(Handle(), nullptr, bounds.left, bounds.top, bounds.width, bounds.height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  Redraw();
}

LRESULT PictureButton::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  // Means something only for the mouse messages. The coordinates are signed, since with the
  // capture held the pointer can be left of or above the button.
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
    case WM_KEYDOWN:
      OnKeyDown(wparam);
      return 0;
    case WM_KEYUP:
      OnKeyUp(wparam);
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // A change of focus drops a Space press without a click; OnKeyUp() then ignores the key's
      // release.
      space_down_ = false;
      Redraw();
      return 0;
    case WM_UPDATEUISTATE:
      ::DefWindowProcW(Handle(), message, wparam, lparam);
      Redraw();
      return 0;
    case WM_GETDLGCODE:
      return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
    case BM_CLICK:
      Click();
      return 0;
    case WM_GETOBJECT:
      return AnswerButtonObjectRequest(Handle(), wparam, lparam);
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
    // Centred: in a client width of 100, a picture 75 wide starts at 12, or at 13 when shown down.
    SIZE size = picture_.size;
    ::BitBlt(dc, (client.right - size.cx) / 2 + shift, (client.bottom - size.cy) / 2 + shift,
             size.cx, size.cy, source.Get(), 0, 0, SRCCOPY);
  }
  // A mouse press dragged off the button gets neither frame, which shows that letting go there
  // will not click.
  if (ShownDown()) {
    ::DrawEdge(dc, &client, BDR_SUNKENOUTER, BF_RECT);
  } else if (hovered_ && !pressed_) {
    ::DrawEdge(dc, &client, BDR_RAISEDINNER, BF_RECT);
  }
  if (FocusShown()) {
    RECT mark = client;
    ::InflateRect(&mark, -2, -2);
    ::DrawFocusRect(dc, &mark);
  }
}

bool PictureButton::FocusShown() const {
  // The parent form keeps whether the keyboard was used.
  return ::GetFocus() == Handle() &&
         !(::SendMessageW(::GetParent(Handle()), WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS);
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
  // A leave request serves once, so each entry makes a new one. During a press it waits for
  // OnLeftButtonUp().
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
  if (::IsWindowVisible(Handle())) ::SetFocus(Handle());
  pressed_ = true;
  hovered_ = true;
  ::SetCapture(Handle());
  Redraw();
}

void PictureButton::OnLeftButtonUp(POINT point) {
  // No press is open when it began elsewhere or the capture was lost.
  if (!pressed_) return;
  bool click = Contains(point);
  ::ReleaseCapture();  // OnCaptureChanged ends the press
  hovered_ = click;
  if (click) TrackMouseLeave();
  Redraw();
  if (click) Click();
}

// The parent handles the command before SendMessageW returns, so OnLeftButtonUp() and OnKeyUp()
// clear their flags first and touch no member afterwards.
void PictureButton::Click() {
  ::SendMessageW(::GetParent(Handle()), WM_COMMAND, MAKEWPARAM(id_, BN_CLICKED),
                 reinterpret_cast<LPARAM>(Handle()));
}

// Space presses as the mouse does: down shows the press, up clicks.
void PictureButton::OnKeyDown(WPARAM key) {
  // Holding Space repeats WM_KEYDOWN; space_down_ lets only the first through, and an open mouse
  // press keeps Space out.
  if (key != VK_SPACE || space_down_ || pressed_) return;
  space_down_ = true;
  Redraw();
}

void PictureButton::OnKeyUp(WPARAM key) {
  if (key != VK_SPACE || !space_down_) return;
  space_down_ = false;
  Redraw();
  Click();
}

// Runs inside ReleaseCapture() at a normal release, and also when another window takes the
// capture; a later button-up then finds no press and does not click.
void PictureButton::OnCaptureChanged() {
  if (!pressed_) return;
  pressed_ = false;
  Redraw();
}

}  // namespace kelvo
