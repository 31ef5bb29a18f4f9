// What screen readers learn of a button of the kit's own classes: the
// system's standard object for its window (name from the window text,
// state, location), answered as a push button that presses on its default
// action. oleacc is loaded from System32 when a reader first asks, so the
// program imports no DLL beyond the system's known ones.
#pragma once

#include <windows.h>

namespace kelvo {

// The answer to WM_GETOBJECT for `button`; 0 (the system's default) for
// other objects or when the system cannot build one.
LRESULT AnswerButtonObjectRequest(HWND button, WPARAM wparam, LPARAM lparam);

}  // namespace kelvo
