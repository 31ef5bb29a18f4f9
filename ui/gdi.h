// Owners of GDI objects, icons, device contexts and windows, built on
// UniqueHandle so that every path releases what it created, and the one
// window procedure that the program's own window classes share.
#pragma once

#include <windows.h>

#include "base/unique_handle.h"

namespace kelvo {

// The screen's device context from GetDC(nullptr) goes back this way.
inline void ReleaseScreenDC(HDC dc) { ::ReleaseDC(nullptr, dc); }

// A window whose procedure finds its object through GWLP_USERDATA. The link
// is cut before destruction, so no message reaches an object being torn down.
inline void DestroyUnlinkedWindow(HWND window) {
  ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
  ::DestroyWindow(window);
}

using Font = UniqueHandle<HFONT, ::DeleteObject>;
using Brush = UniqueHandle<HBRUSH, ::DeleteObject>;
using Bitmap = UniqueHandle<HBITMAP, ::DeleteObject>;
using Icon = UniqueHandle<HICON, ::DestroyIcon>;
using MemoryDC = UniqueHandle<HDC, ::DeleteDC>;
using ScreenDC = UniqueHandle<HDC, ReleaseScreenDC>;
using Window = UniqueHandle<HWND, DestroyUnlinkedWindow>;

// Keeps `object` selected into `dc` for one scope.
class SelectedObject {
 public:
  SelectedObject(HDC dc, HGDIOBJ object) : dc_(dc), previous_(::SelectObject(dc, object)) {}
  ~SelectedObject() { ::SelectObject(dc_, previous_); }
  SelectedObject(const SelectedObject&) = delete;
  SelectedObject& operator=(const SelectedObject&) = delete;

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

// The window procedure of the program's own window classes. The object
// passed as the creation parameter is linked to its window through
// GWLP_USERDATA; its Window member `T::window_` takes the window on
// WM_NCCREATE and lets go of it after WM_NCDESTROY. Each message goes to
// `T::HandleMessage`; an exception escaping it goes to
// `T::OnUncaughtException`, since it must not unwind through the system.
template <class T>
LRESULT CALLBACK ObjectWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  T* object = reinterpret_cast<T*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!object) return ::DefWindowProcW(window, message, wparam, lparam);
  if (message == WM_NCCREATE) object->window_.Reset(window);
  LRESULT result = 0;
  try {
    result = object->HandleMessage(message, wparam, lparam);
  } catch (...) {
    object->OnUncaughtException();
  }
  if (message == WM_NCDESTROY) {
    ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    object->window_.Release();
  }
  return result;
}

// Registers a window class of ours unless it is registered already;
// raises Exception on failure.
void RegisterObjectWindowClass(const wchar_t* class_name, WNDPROC procedure, HICON icon);

}  // namespace kelvo
