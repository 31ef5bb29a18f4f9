#include "ui/form.h"

#include "base/exception.h"
#include "base/messages.h"
#include "base/unicode-win32.h"

namespace kelvo {

Form::Form(FormHost& host, const FormLayout& layout)
    : host_(host),
      layout_(layout),
      background_(::CreateSolidBrush(layout.color)),
      font_(CreateFormFont(layout.font_height)) {}

Form::~Form() = default;

void Form::Create() {
  CreateHandle();
  CreateComponents();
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
  ::CreateWindowExW(0, layout_.class_name, Widen(layout_.caption).c_str(),
                    WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, layout_.left, layout_.top,
                    layout_.width, layout_.height, host_.OwnerWindow(), nullptr, instance, this);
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
  ::SetBkColor(dc, Color());
  return background_.Get();
}

COLORREF Form::ControlTextColor(HWND) const { return ::GetSysColor(COLOR_WINDOWTEXT); }

void Form::Show(int show_command) {
  ::ShowWindow(Handle(), show_command);
  ::UpdateWindow(Handle());
}

void Form::SetHeight(int height) {
  if (::IsZoomed(Handle()) || ::IsIconic(Handle())) {
    // Changes the restored bounds and leaves the window as it is shown.
    WINDOWPLACEMENT placement = {};
    placement.length = sizeof placement;
    ::GetWindowPlacement(Handle(), &placement);
    placement.rcNormalPosition.bottom = placement.rcNormalPosition.top + height;
    ::SetWindowPlacement(Handle(), &placement);
    return;
  }
  RECT bounds;
  ::GetWindowRect(Handle(), &bounds);
  ::SetWindowPos(Handle(), nullptr, 0, 0, bounds.right - bounds.left, height,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

Font CreateFormFont(int height) {
  // The family flags let the font mapper pick the nearest sans-serif face
  // when "MS Sans Serif" is missing.
  return Font(::CreateFontW(-height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                            OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                            VARIABLE_PITCH | FF_SWISS, L"MS Sans Serif"));
}

}  // namespace kelvo
