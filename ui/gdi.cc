/*
 * Registers a window class on first use, so that a window's constructor can ask for its class each
 * time it runs.
 */
#include "ui/gdi.h"

#include "base/messages.h"

namespace kelvo {

void RegisterObjectWindowClass(const wchar_t* class_name, WNDPROC procedure, HICON icon) {
  HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSEXW window_class = {};
  // The first registration wins: a later call's procedure and icon are ignored.
  if (::GetClassInfoExW(instance, class_name, &window_class)) return;
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = procedure;
  window_class.hInstance = instance;
  window_class.hIcon = icon;
  window_class.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  window_class.lpszClassName = class_name;
  if (!::RegisterClassExW(&window_class)) RaiseLastOSError();
}

}  // namespace kelvo
