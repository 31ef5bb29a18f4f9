// kelvo-plain-window: an empty window of the setup window's size and place,
// captioned "Kelvo Plain Window", shown as soon as the program runs, until it
// is closed. A GUI program like the setup program, so that timing its start
// times what any windowed program costs to start under Wine.
#include <windows.h>

namespace {

LRESULT CALLBACK PlainWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_DESTROY) ::PostQuitMessage(0);
  return ::DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  WNDCLASSW window_class = {};
  window_class.lpfnWndProc = PlainWindowProc;
  window_class.hInstance = instance;
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  window_class.lpszClassName = L"KelvoPlainWindow";
  if (!::RegisterClassW(&window_class)) return 1;
  HWND window =
      ::CreateWindowExW(0, window_class.lpszClassName, L"Kelvo Plain Window", WS_OVERLAPPEDWINDOW,
                        197, 284, 568, 100, nullptr, nullptr, instance, nullptr);
  if (!window) return 1;
  ::ShowWindow(window, SW_SHOW);
  ::UpdateWindow(window);
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) ::DispatchMessageW(&message);
  return 0;
}
