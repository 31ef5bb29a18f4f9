// The display's DPI for a window, and window sizes for a DPI. The calls
// that tell a window's own DPI came with later systems than the oldest the
// program runs on: they are looked up at run time, and without them the
// system DPI stands for every window.
#pragma once

#include <windows.h>

#include "ui/bounds.h"

namespace kelvo {

// The DPI `window` is shown at: its monitor's for a per-monitor aware
// program, otherwise the system's.
int WindowDpi(HWND window);

// The outer size of a window of `style` whose client area is `client` at `dpi`.
Extent OuterExtentForDpi(Extent client, DWORD style, DWORD ex_style, int dpi);

// `bounds` (screen coordinates) moved into the work area of the monitor
// that holds most of them, at their size (see MovedInside).
RECT KeptInsideWorkArea(const RECT& bounds);

}  // namespace kelvo
