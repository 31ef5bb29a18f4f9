#include "ui/form.h"

#include "base/exception.h"
#include "base/messages.h"
#include "base/unicode-win32.h"
#include "ui/dpi.h"

namespace kelvo {
namespace {

constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
// Sent to per-monitor aware windows only, by systems that have them.
constexpr UINT kDpiChangedMessage = 0x02E0;        // WM_DPICHANGED
constexpr UINT kGetDpiScaledSizeMessage = 0x02E4;  // WM_GETDPISCALEDSIZE

bool IsKeyDown(int key) { return (::GetKeyState(key) & 0x8000) != 0; }

}  // namespace

Form::Form(FormHost& host, const FormLayout& layout) : host_(host), layout_(layout) {}

Form::~Form() = default;

void Form::Create() {
  CreateHandle();
  ApplyColors();
  ApplyDpi(WindowDpi(Handle()));
  CreateComponents();
  LayOut();
  Extent outer = OuterExtent(dpi_);
  int left = ScaleForDpi(layout_.left, dpi_), top = ScaleForDpi(layout_.top, dpi_);
  RECT bounds = KeptInsideWorkArea({left, top, left + outer.width, top + outer.height});
  ::SetWindowPos(Handle(), nullptr, bounds.left, bounds.top, bounds.right - bounds.left,
                 bounds.bottom - bounds.top, SWP_NOZORDER | SWP_NOACTIVATE);
  try {
    OnCreate();
  } catch (...) {
    host_.ReportException();
  }
}

void Form::CreateHandle() {
  HINSTANCE instance = ::GetModuleHandleW(nullptr);
  RegisterObjectWindowClass(layout_.class_name, ObjectWindowProc<Form>,
                            ::LoadIconW(instance, MAKEINTRESOURCEW(layout_.icon_id)));
  // Owned by the application window, so the task bar shows the
  // application's title instead of this window's caption.
  ::CreateWindowExW(0, layout_.class_name, Widen(layout_.caption).c_str(), kStyle, layout_.left,
                    layout_.top, 0, 0, host_.OwnerWindow(), nullptr, instance, this);
  if (!window_) RaiseLastOSError();
}

LRESULT Form::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_ERASEBKGND:
      return OnEraseBackground(reinterpret_cast<HDC>(wparam));
    case WM_CTLCOLORSTATIC:
      return reinterpret_cast<LRESULT>(
          OnCtlColorStatic(reinterpret_cast<HDC>(wparam), reinterpret_cast<HWND>(lparam)));
    case WM_CLOSE:
      Close();
      return 0;
    case WM_SYSCOMMAND:
      if ((wparam & 0xFFF0) == SC_MINIMIZE && host_.OnFormMinimized(*this)) return 0;
      break;
    case WM_ACTIVATE:
      OnActivate(LOWORD(wparam) != WA_INACTIVE);
      return 0;
    case WM_QUERYUISTATE:
      return OnQueryUiState();
    case WM_SYSCOLORCHANGE:
      OnColorsChanged();
      return 0;
    case WM_SETTINGCHANGE:
      if (SystemHighContrast() != colors_.high_contrast) OnColorsChanged();
      break;
    case kDpiChangedMessage:
      OnDpiChanged(LOWORD(wparam), *reinterpret_cast<const RECT*>(lparam));
      return 0;
    case kGetDpiScaledSizeMessage:
      return OnGetDpiScaledSize(static_cast<int>(wparam), reinterpret_cast<SIZE*>(lparam));
  }
  return ::DefWindowProcW(Handle(), message, wparam, lparam);
}

bool Form::OnEraseBackground(HDC dc) {
  RECT client;
  ::GetClientRect(Handle(), &client);
  ::FillRect(dc, &client, background_.Get());
  return true;
}

HBRUSH Form::OnCtlColorStatic(HDC dc, HWND control) {
  ::SetTextColor(dc, ControlTextColor(control));
  ::SetBkColor(dc, colors_.background);
  return background_.Get();
}

COLORREF Form::ControlTextColor(HWND) const { return colors_.text; }

void Form::ApplyColors() {
  colors_ = ChooseFormColors(SystemHighContrast(), layout_.color);
  background_.Reset(::CreateSolidBrush(colors_.background));
}

// Common controls (the bar) learn of new colours from their parent.
void Form::OnColorsChanged() {
  ApplyColors();
  for (HWND child = ::GetWindow(Handle(), GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
    ::SendMessageW(child, WM_SYSCOLORCHANGE, 0, 0);
  LayOut();
  ::RedrawWindow(Handle(), nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_ALLCHILDREN);
}

void Form::Show(int show_command) {
  ::ShowWindow(Handle(), show_command);
  ::UpdateWindow(Handle());
}

Extent Form::OuterExtent(int dpi) const {
  return OuterExtentForDpi(ClientExtent(dpi), kStyle, 0, dpi);
}

void Form::FitToClient() {
  Extent outer = OuterExtent(dpi_);
  if (::IsZoomed(Handle()) || ::IsIconic(Handle())) {
    // Changes the restored bounds and leaves the window as it is shown.
    WINDOWPLACEMENT placement = {};
    placement.length = sizeof placement;
    ::GetWindowPlacement(Handle(), &placement);
    RECT& normal = placement.rcNormalPosition;
    normal.right = normal.left + outer.width;
    normal.bottom = normal.top + outer.height;
    ::SetWindowPlacement(Handle(), &placement);
    return;
  }
  RECT now;
  ::GetWindowRect(Handle(), &now);
  RECT bounds =
      KeptInsideWorkArea({now.left, now.top, now.left + outer.width, now.top + outer.height});
  // A size alone when the corner stays, as a move races with the X
  // server's notices of it under Wine.
  UINT keep_corner = bounds.left == now.left && bounds.top == now.top ? SWP_NOMOVE : 0;
  ::SetWindowPos(Handle(), nullptr, bounds.left, bounds.top, bounds.right - bounds.left,
                 bounds.bottom - bounds.top, SWP_NOZORDER | SWP_NOACTIVATE | keep_corner);
}

void Form::ApplyDpi(int dpi) {
  dpi_ = dpi;
  font_ = CreateFormFont(FontHeight(dpi));
}

// Moved to a monitor of another scale: the system suggests bounds that keep
// the window under the pointer; the size is the form's own for the new DPI
// (OnGetDpiScaledSize told the system so where it asks).
void Form::OnDpiChanged(int dpi, const RECT& suggested) {
  // The controls use the old font until LayOut gives them the new one: it
  // is deleted only after that.
  Font previous_font = std::move(font_);
  ApplyDpi(dpi);
  LayOut();
  previous_font.Reset();
  Extent outer = OuterExtent(dpi);
  RECT bounds = {suggested.left, suggested.top, suggested.left + outer.width,
                 suggested.top + outer.height};
  bounds = KeptInsideWorkArea(bounds);
  ::SetWindowPos(Handle(), nullptr, bounds.left, bounds.top, outer.width, outer.height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  ::InvalidateRect(Handle(), nullptr, TRUE);
}

bool Form::OnGetDpiScaledSize(int dpi, SIZE* size) const {
  Extent outer = OuterExtent(dpi);
  *size = {outer.width, outer.height};
  return true;
}

// The control that had the focus gets it back when the form is activated
// again (after a box, or after the user switched away and back).
void Form::OnActivate(bool active) {
  if (!active) {
    HWND focus = ::GetFocus();
    if (focus && ::IsChild(Handle(), focus)) focused_control_ = focus;
    return;
  }
  if (::IsIconic(Handle())) return;
  if (focused_control_ && ::IsWindowVisible(focused_control_)) {
    ::SetFocus(focused_control_);
  } else {
    ::SetFocus(Handle());
  }
}

void Form::FocusControl(HWND control) {
  focused_control_ = control;
  // Now when the form is active or holds the focus (activation may still
  // be on its way when the window was shown moments ago).
  HWND focus = ::GetFocus();
  if (::GetActiveWindow() == Handle() || focus == Handle() || ::IsChild(Handle(), focus))
    ::SetFocus(control);
}

// Focus marks show once the keyboard is used, or always when the user asked
// for that. The form keeps this itself and answers WM_QUERYUISTATE with it
// (some systems keep no such state), and tells the system too.
LRESULT Form::OnQueryUiState() {
  LRESULT state = ::DefWindowProcW(Handle(), WM_QUERYUISTATE, 0, 0) & ~UISF_HIDEFOCUS;
  BOOL always = FALSE;
  ::SystemParametersInfoW(SPI_GETKEYBOARDCUES, 0, &always, 0);
  return (always || keyboard_used_) ? state : state | UISF_HIDEFOCUS;
}

void Form::OnKeyboardUsed() {
  if (keyboard_used_) return;
  keyboard_used_ = true;
  ::SendMessageW(Handle(), WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
  ::RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
}

bool Form::TranslateKey(const MSG& message) {
  if (message.message != WM_KEYDOWN) return false;
  if (message.hwnd != Handle() && !::IsChild(Handle(), message.hwnd)) return false;
  if (IsKeyDown(VK_CONTROL) || IsKeyDown(VK_MENU)) return false;
  switch (message.wParam) {
    case VK_TAB:
      OnKeyboardUsed();
      MoveFocus(IsKeyDown(VK_SHIFT));
      return true;
    case VK_RETURN:
      OnKeyboardUsed();
      PressButton();
      return true;
    case VK_ESCAPE:
      Close();
      return true;
  }
  if (message.hwnd != Handle()) OnKeyboardUsed();
  return false;
}

// The visible, enabled WS_TABSTOP controls in their order, round.
void Form::MoveFocus(bool backwards) {
  HWND focus = ::GetFocus();
  HWND from = focus && ::IsChild(Handle(), focus) ? focus : nullptr;
  HWND next = ::GetNextDlgTabItem(Handle(), from, backwards);
  if (!next || next == from || !::IsChild(Handle(), next) || !::IsWindowVisible(next) ||
      !(::GetWindowLongW(next, GWL_STYLE) & WS_TABSTOP))
    return;
  FocusControl(next);
}

// The focused button, or the default one when the focus is on no button.
void Form::PressButton() {
  HWND focus = ::GetFocus();
  bool on_button =
      focus && ::IsChild(Handle(), focus) &&
      (::SendMessageW(focus, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON));
  HWND button = on_button ? focus : DefaultButton();
  if (button && ::IsWindowVisible(button) && ::IsWindowEnabled(button))
    ::SendMessageW(button, BM_CLICK, 0, 0);
}

Font CreateFormFont(int height) {
  // The family flags let the font mapper pick the nearest sans-serif face
  // when "MS Sans Serif" is missing.
  return Font(::CreateFontW(-height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                            OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                            VARIABLE_PITCH | FF_SWISS, L"MS Sans Serif"));
}

}  // namespace kelvo
