// Owners of GDI objects, icons, memory device contexts and windows, built on
// the project's UniqueHandle so that every path releases what it created.
#pragma once

#include <windows.h>

#include "base/handle-win32.h"

namespace kelvo {

template <class T>
struct GdiObjectTraits {
  using Type = T;
  static Type Invalid() { return nullptr; }
  static void Close(Type object) { ::DeleteObject(object); }
};

struct IconTraits {
  using Type = HICON;
  static Type Invalid() { return nullptr; }
  static void Close(Type icon) { ::DestroyIcon(icon); }
};

struct MemoryDCTraits {
  using Type = HDC;
  static Type Invalid() { return nullptr; }
  static void Close(Type dc) { ::DeleteDC(dc); }
};

// A window whose procedure finds its object through GWLP_USERDATA. The link
// is cut before destruction, so no message reaches an object being torn down.
struct WindowTraits {
  using Type = HWND;
  static Type Invalid() { return nullptr; }
  static void Close(Type window) {
    ::SetWindowLongPtrA(window, GWLP_USERDATA, 0);
    ::DestroyWindow(window);
  }
};

using Font = UniqueHandle<GdiObjectTraits<HFONT>>;
using Brush = UniqueHandle<GdiObjectTraits<HBRUSH>>;
using Bitmap = UniqueHandle<GdiObjectTraits<HBITMAP>>;
using Icon = UniqueHandle<IconTraits>;
using MemoryDC = UniqueHandle<MemoryDCTraits>;
using Window = UniqueHandle<WindowTraits>;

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

// The object registered for a window by its creation parameters: windows of
// our own classes keep a pointer to their C++ object in GWLP_USERDATA. The
// object's `owner` member takes the window on WM_NCCREATE and lets go of it
// on WM_NCDESTROY, when the system destroys it.
template <class T>
T* WindowObject(HWND window, UINT message, LPARAM lparam, Window T::*owner) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTA*>(lparam);
    ::SetWindowLongPtrA(window, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  T* object = reinterpret_cast<T*>(::GetWindowLongPtrA(window, GWLP_USERDATA));
  if (object && message == WM_NCCREATE) (object->*owner).Reset(window);
  if (object && message == WM_NCDESTROY) (object->*owner).Release();
  return object;
}

}  // namespace kelvo
