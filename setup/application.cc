#include "setup/application.h"

#include <new>
#include <vector>

#include "base/exception.h"
#include "base/messages.h"
#include "base/system.h"
#include "setup/control_ids.h"
#include "setup/resource_ids.h"

namespace kelvo {

TApplication Application;

namespace {

// Disables the thread's visible, enabled top-level windows for the lifetime
// of a modal box, and enables them again afterwards.
class TaskWindowsDisabled {
 public:
  TaskWindowsDisabled() : active_(::GetActiveWindow()) {
    ::EnumThreadWindows(::GetCurrentThreadId(), Collect, reinterpret_cast<LPARAM>(this));
    for (HWND window : disabled_) ::EnableWindow(window, FALSE);
  }
  ~TaskWindowsDisabled() {
    for (HWND window : disabled_) ::EnableWindow(window, TRUE);
    if (active_ && ::IsWindow(active_)) ::SetActiveWindow(active_);
  }
  TaskWindowsDisabled(const TaskWindowsDisabled&) = delete;
  TaskWindowsDisabled& operator=(const TaskWindowsDisabled&) = delete;

 private:
  static BOOL CALLBACK Collect(HWND window, LPARAM self) {
    if (::IsWindowVisible(window) && ::IsWindowEnabled(window))
      reinterpret_cast<TaskWindowsDisabled*>(self)->disabled_.push_back(window);
    return TRUE;
  }

  HWND active_;
  std::vector<HWND> disabled_;
};

bool IsMinimizeCommand(int show_command) {
  return show_command == SW_MINIMIZE || show_command == SW_SHOWMINIMIZED ||
         show_command == SW_SHOWMINNOACTIVE || show_command == SW_FORCEMINIMIZE;
}

bool IsMaximizeCommand(int show_command) { return show_command == SW_SHOWMAXIMIZED; }

// How the program's starter asked to show its first window.
int StartupShowCommand() {
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  ::GetStartupInfoA(&startup);
  return (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : SW_SHOWNORMAL;
}

}  // namespace

TApplication::TApplication() = default;

TApplication::~TApplication() { main_form_.reset(); }

void TApplication::SetTitle(const std::string& title) {
  title_ = title;
  if (window_) ::SetWindowTextA(window_.Get(), title_.c_str());
}

void TApplication::CreateHandle() {
  if (window_) return;
  HINSTANCE instance = ::GetModuleHandleA(nullptr);
  WNDCLASSEXA window_class = {};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = WindowProc;
  window_class.hInstance = instance;
  window_class.hIcon = ::LoadIconA(instance, MAKEINTRESOURCEA(KELVO_IDI_APPLICATION));
  window_class.lpszClassName = kApplicationWindowClass;
  if (!::RegisterClassExA(&window_class))
    RaiseLastOSError();
  // Zero-sized at the screen's centre: it only carries the title and icon
  // for the task bar, and message boxes centre over it.
  ::CreateWindowExA(0, kApplicationWindowClass, title_.c_str(),
                    WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX,
                    ::GetSystemMetrics(SM_CXSCREEN) / 2, ::GetSystemMetrics(SM_CYSCREEN) / 2,
                    0, 0, nullptr, nullptr, instance, this);
  if (!window_) RaiseLastOSError();
}

LRESULT CALLBACK TApplication::WindowProc(HWND window, UINT message, WPARAM wparam,
                                          LPARAM lparam) {
  TApplication* application = WindowObject(window, message, lparam, &TApplication::window_);
  if (!application) return ::DefWindowProcA(window, message, wparam, lparam);
  try {
    return application->WndProc(message, wparam, lparam);
  } catch (...) {
    application->HandleException();
    return 0;
  }
}

LRESULT TApplication::WndProc(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_ACTIVATE:
      OnActivate(LOWORD(wparam) != WA_INACTIVE);
      return 0;
    case WM_CLOSE:
      OnClose();
      return 0;
  }
  return ::DefWindowProcA(window_.Get(), message, wparam, lparam);
}

void TApplication::OnActivate(bool active) {
  // The task bar activates this window; hand the activation on to the main
  // window or to the box that is open over it.
  if (!active) return;
  HWND popup = ::GetLastActivePopup(window_.Get());
  if (popup != window_.Get() && ::IsWindowVisible(popup) && ::IsWindowEnabled(popup))
    ::SetActiveWindow(popup);
}

void TApplication::OnClose() {
  // "Close window" of the task bar closes the main window.
  if (main_form_) main_form_->Close();
}

void TApplication::AdoptForm(std::unique_ptr<TForm> form) {
  if (!main_form_) main_form_ = std::move(form);
}

void TApplication::Run() {
  if (!main_form_) return;
  ShowMainForm();
  while (!terminated_) HandleMessage();
}

void TApplication::ShowMainForm() {
  int show_command = StartupShowCommand();
  ::ShowWindow(window_.Get(), SW_SHOWNOACTIVATE);
  main_form_->Show(IsMaximizeCommand(show_command) ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
  if (IsMinimizeCommand(show_command)) Minimize();
}

void TApplication::Minimize() { ::ShowWindow(window_.Get(), SW_MINIMIZE); }

void TApplication::HandleMessage() {
  // Waits without using the processor. Unlike WaitMessage, this also wakes
  // for input that a modal loop has already seen but left in the queue.
  if (!ProcessMessage())
    ::MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
}

bool TApplication::ProcessMessage() {
  MSG message;
  if (!::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) return false;
  if (message.message == WM_QUIT) {
    terminated_ = true;
  } else {
    ::TranslateMessage(&message);
    ::DispatchMessageA(&message);
  }
  return true;
}

void TApplication::ProcessMessages() {
  while (ProcessMessage()) {
  }
}

void TApplication::Terminate() { ::PostQuitMessage(0); }

std::string TApplication::ExeName() const {
  std::string path(MAX_PATH, '\0');
  for (;;) {
    DWORD length = ::GetModuleFileNameA(nullptr, &path[0], static_cast<DWORD>(path.size()));
    if (length < path.size()) return path.substr(0, length);
    path.resize(path.size() * 2);  // truncated: try a larger buffer
  }
}

void TApplication::HandleException() noexcept {
  try {
    try {
      throw;
    } catch (const Exception& error) {
      ShowException(error.Message());
    } catch (const std::bad_alloc&) {
      ShowException(kOutOfMemory);
    } catch (const std::exception& error) {
      ShowException(error.what());
    }
  } catch (...) {
    // Nothing is left to report with; the program goes on with its next event.
  }
}

void TApplication::ShowException(const std::string& message) {
  std::string text = message;
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
  MessageBox(text, MB_ICONERROR | MB_OK);
}

int TApplication::MessageBox(const std::string& text, UINT flags) {
  TaskWindowsDisabled disabled;
  return ::MessageBoxA(window_.Get(), text.c_str(), title_.c_str(), flags);
}

void ShowMessage(const std::string& text) { Application.MessageBox(text, MB_OK); }

}  // namespace kelvo
