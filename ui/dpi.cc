/*
 * Answers DPI questions with the newer user32 calls where they exist, and with older ones where
 * they are missing or fail. Keeping a window on screen is left to MovedInside, with RECT edges
 * turned into sizes and back.
 */
#include "ui/dpi.h"

#include "base/system_library-win32.h"

namespace kelvo {
namespace {

// An export of user32 (always loaded here), or null on systems without it.
template <class Function>
Function User32Function(const char* name) {
  return ExportedFunction<Function>(::GetModuleHandleW(L"user32.dll"), name);
}

// Falls back to 96 when there is no screen DC or it reports no positive value.
int SystemDpi() {
  HDC screen = ::GetDC(nullptr);
  int dpi = screen ? ::GetDeviceCaps(screen, LOGPIXELSY) : kDefaultDpi;
  if (screen) ::ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : kDefaultDpi;
}

}  // namespace

int WindowDpi(HWND window) {
  using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
  auto get_dpi_for_window = User32Function<GetDpiForWindowFunction>("GetDpiForWindow");
  // Zero stands for both a missing export and a failed call.
  UINT dpi = get_dpi_for_window ? get_dpi_for_window(window) : 0;
  return dpi ? static_cast<int>(dpi) : SystemDpi();
}

Extent OuterExtentForDpi(Extent client, DWORD style, DWORD ex_style, int dpi) {
  using AdjustFunction = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
  auto adjust_for_dpi = User32Function<AdjustFunction>("AdjustWindowRectExForDpi");
  RECT rect = {0, 0, client.width, client.height};
  if (!adjust_for_dpi || !adjust_for_dpi(&rect, style, FALSE, ex_style, dpi))
    ::AdjustWindowRectEx(&rect, style, FALSE, ex_style);
  // The frame grows the rectangle outwards from the origin: a client of 400 by 300 may become -8,
  // -31, 408, 308, which is 416 by 339.
  return {rect.right - rect.left, rect.bottom - rect.top};
}

RECT KeptInsideWorkArea(const RECT& bounds) {
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof monitor;
  if (!::GetMonitorInfoW(::MonitorFromRect(&bounds, MONITOR_DEFAULTTONEAREST), &monitor))
    return bounds;
  const RECT& work = monitor.rcWork;
  Bounds placed =
      MovedInside({bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top},
                  {work.left, work.top, work.right - work.left, work.bottom - work.top});
  return {placed.left, placed.top, placed.left + placed.width, placed.top + placed.height};
}

}  // namespace kelvo
