/*
 * Registers a window class on demand, creates the window and routes its messages to the C++
 * object. CreateHandle passes `this` as the creation parameter; WindowProc links it to the window
 * through WindowObject and forwards messages to the virtual WndProc. What WndProc doesn't settle
 * falls through to the system's default procedure. The layout's colour serves both the form's
 * background and its static controls, so labels blend in.
 */
#include "setup/form.h"

#include "base/exception.h"
#include "base/messages.h"
#include "base/system.h"
#include "setup/application.h"
#include "setup/resource_ids.h"

namespace kelvo {

TForm::TForm(const FormLayout& layout)
    : layout_(layout),
      background_(::CreateSolidBrush(layout.color)),
      font_(CreateFormFont(layout.font_height)) {}

TForm::~TForm() = default;

void TForm::Create() {
  CreateHandle();
  CreateComponents();
  try {
    OnCreate();
  } catch (...) {
    Application.HandleException();
  }
}

// Forms may share a class name: a class that is already registered is kept. No background brush is
// set, because OnEraseBackground paints with the form's own.
void TForm::RegisterWindowClass() const {
  WNDCLASSEXA window_class = {};
  if (::GetClassInfoExA(::GetModuleHandleA(nullptr), layout_.class_name, &window_class))
    return;
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = WindowProc;
  window_class.hInstance = ::GetModuleHandleA(nullptr);
  window_class.hIcon = ::LoadIconA(window_class.hInstance, MAKEINTRESOURCEA(KELVO_IDI_APPLICATION));
  window_class.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
  window_class.lpszClassName = layout_.class_name;
  if (!::RegisterClassExA(&window_class))
    RaiseLastOSError();
}

void TForm::CreateHandle() {
  RegisterWindowClass();
  // Owned by the application window, so the task bar shows the
  // application's title instead of this window's caption.
  ::CreateWindowExA(0, layout_.class_name, layout_.caption,
                    WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, layout_.left, layout_.top,
                    layout_.width, layout_.height, Application.Handle(), nullptr,
                    ::GetModuleHandleA(nullptr), this);
  // WindowObject stores the handle in `window_` on WM_NCCREATE, while CreateWindowExA is still
  // running, so the call's result isn't needed here.
  if (!window_) RaiseLastOSError();
}

LRESULT CALLBACK TForm::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  TForm* form = WindowObject(window, message, lparam, &TForm::window_);
  // Some messages arrive before WM_NCCREATE sets the link or after WindowTraits::Close cuts it;
  // without an object they get default handling.
  if (!form) return ::DefWindowProcA(window, message, wparam, lparam);
  // Exceptions must not unwind through the system's frames.
  try {
    return form->WndProc(message, wparam, lparam);
  } catch (...) {
    Application.HandleException();
    return 0;
  }
}

LRESULT TForm::WndProc(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_ERASEBKGND:
      if (OnEraseBackground(reinterpret_cast<HDC>(wparam))) return 1;
      break;
    case WM_CTLCOLORSTATIC:
      return reinterpret_cast<LRESULT>(
          OnCtlColorStatic(reinterpret_cast<HDC>(wparam), reinterpret_cast<HWND>(lparam)));
    case WM_CLOSE:
      Close();
      return 0;
    case WM_SYSCOMMAND:
      if (OnSysCommand(wparam)) return 0;
      break;
  }
  return ::DefWindowProcA(Handle(), message, wparam, lparam);
}

bool TForm::OnEraseBackground(HDC dc) {
  RECT client;
  ::GetClientRect(Handle(), &client);
  ::FillRect(dc, &client, BackgroundBrush());
  // True makes WndProc answer 1, which tells the system that the background is already erased.
  return true;
}

HBRUSH TForm::OnCtlColorStatic(HDC dc, HWND control) {
  ::SetTextColor(dc, ControlTextColor(control));
  ::SetBkColor(dc, Color());
  // The system paints the control's background with this brush but doesn't own it; `background_`
  // still deletes it.
  return BackgroundBrush();
}

COLORREF TForm::ControlTextColor(HWND) const { return ::GetSysColor(COLOR_WINDOWTEXT); }

bool TForm::OnSysCommand(WPARAM command) {
  // The system uses the low four bits of the command itself, so they are masked off: 0xF022
  // becomes 0xF020, SC_MINIMIZE.
  if ((command & 0xFFF0) != SC_MINIMIZE || !Application.IsMainForm(this)) return false;
  Application.Minimize();
  return true;
}

void TForm::Show(int show_command) {
  ::ShowWindow(Handle(), show_command);
  ::UpdateWindow(Handle());
}

void TForm::SetHeight(int height) {
  if (::IsZoomed(Handle()) || ::IsIconic(Handle())) {
    // Changes the restored bounds and leaves the window as it is shown.
    WINDOWPLACEMENT placement = {};
    placement.length = sizeof placement;
    ::GetWindowPlacement(Handle(), &placement);
    // With top at 284 and a height of 400, bottom becomes 684.
    placement.rcNormalPosition.bottom = placement.rcNormalPosition.top + height;
    ::SetWindowPlacement(Handle(), &placement);
    return;
  }
  RECT bounds;
  ::GetWindowRect(Handle(), &bounds);
  ::SetWindowPos(Handle(), nullptr, 0, 0, bounds.right - bounds.left, height,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Other forms are only hidden, so their handle stays valid and Show can bring them back.
void TForm::Close() {
  if (Application.IsMainForm(this)) {
    Application.Terminate();
  } else {
    ::ShowWindow(Handle(), SW_HIDE);
  }
}

// A negative height asks for character height, without internal leading; a positive one would mean
// cell height.
Font CreateFormFont(int height) {
  // The family flags let the font mapper pick the nearest sans-serif face
  // when "MS Sans Serif" is missing.
  return Font(::CreateFontA(-height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                            OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                            VARIABLE_PITCH | FF_SWISS, "MS Sans Serif"));
}

}  // namespace kelvo
