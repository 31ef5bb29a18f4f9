// GlintframeInst.exe: the demo installer that the setup program wraps when
// no real installer is given. It shows the parameters it received and
// appends its raw command line plus "\r\n" to GlintframeInst.log beside its
// own executable, so tests can see how it was started.
//
// Test hook: with KELVO_DEMO_EXIT_AFTER_MS=N in its environment it closes
// itself after N milliseconds. Its exit code is 0.
#include <windows.h>

#include <cstdlib>
#include <string>

#include "base/handle-win32.h"
#include "base/path.h"
#include "base/system.h"
#include "base/unicode-win32.h"

namespace kelvo {
namespace {

constexpr char kWindowClass[] = "KelvoDemoInstaller";
constexpr char kCaption[] = "Kelvo Glintframe demo installer";
constexpr char kLogName[] = "GlintframeInst.log";
constexpr char kExitAfterVariable[] = "KELVO_DEMO_EXIT_AFTER_MS";
constexpr UINT_PTR kExitTimerId = 1;

bool IsSeparator(char c) { return static_cast<unsigned char>(c) <= ' '; }

// The command line after the program name (quoted or not) and the blanks
// that follow it.
std::string TextAfterProgramName(const std::string& command_line) {
  size_t position = 0;
  while (position < command_line.size() && IsSeparator(command_line[position])) ++position;
  bool quoted = false;
  for (; position < command_line.size(); ++position) {
    if (command_line[position] == '"') {
      quoted = !quoted;
    } else if (!quoted && IsSeparator(command_line[position])) {
      break;
    }
  }
  while (position < command_line.size() && IsSeparator(command_line[position])) ++position;
  return command_line.substr(position);
}

void AppendToLog(const std::string& line) {
  std::string path = ExtractFilePath(ExecutablePath()) + kLogName;
  FileHandle log(::CreateFileW(Widen(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                               OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!log) return;  // a demo without its log still shows its window
  DWORD written = 0;
  ::WriteFile(log.Get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

// Milliseconds after which the demo closes itself; 0 for never.
UINT ExitAfterMs() {
  char value[32] = {};
  DWORD length = ::GetEnvironmentVariableA(kExitAfterVariable, value, sizeof value);
  if (length == 0 || length >= sizeof value) return 0;
  return static_cast<UINT>(std::strtoul(value, nullptr, 10));
}

std::string DescriptionText(const std::string& parameters) {
  return "This is the demo installer of Kelvo Glintframe.\r\n\r\nParameters: " +
         (parameters.empty() ? std::string("(none)") : parameters);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_TIMER:
      if (wparam == kExitTimerId) ::DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      ::PostQuitMessage(0);
      return 0;
  }
  return ::DefWindowProcA(window, message, wparam, lparam);
}

HWND CreateMainWindow(const std::string& text) {
  HINSTANCE instance = ::GetModuleHandleA(nullptr);
  WNDCLASSEXA window_class = {};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = WindowProc;
  window_class.hInstance = instance;
  window_class.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  window_class.lpszClassName = kWindowClass;
  ::RegisterClassExA(&window_class);
  HWND window = ::CreateWindowExA(0, kWindowClass, kCaption, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                  CW_USEDEFAULT, 480, 180, nullptr, nullptr, instance, nullptr);
  if (!window) return nullptr;
  HWND label =
      ::CreateWindowExW(0, L"STATIC", Widen(text).c_str(), WS_CHILD | WS_VISIBLE | SS_NOPREFIX, 16,
                        16, 440, 100, window, nullptr, instance, nullptr);
  ::SendMessageA(label, WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)),
                 FALSE);
  return window;
}

int Run(int show_command) {
  std::string command_line = Narrow(::GetCommandLineW());
  AppendToLog(command_line + "\r\n");
  HWND window = CreateMainWindow(DescriptionText(TextAfterProgramName(command_line)));
  if (!window) return 0;
  if (UINT exit_after = ExitAfterMs()) ::SetTimer(window, kExitTimerId, exit_after, nullptr);
  ::ShowWindow(window, show_command);
  MSG message;
  while (::GetMessageA(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageA(&message);
  }
  return 0;
}

}  // namespace
}  // namespace kelvo

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int show_command) {
  return kelvo::Run(show_command);
}
