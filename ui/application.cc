#include "ui/application.h"

#include <new>
#include <vector>

#include "base/exception.h"
#include "base/messages.h"
#include "base/unicode-win32.h"
#include "ui/window_classes.h"

namespace kelvo {
namespace {

// Disables the thread's visible, enabled top-level windows for the lifetime
// of a modal box, and enables them again afterwards.
class TaskWindowsDisabled {
 public:
  TaskWindowsDisabled() : active_(::GetActiveWindow()), focus_(::GetFocus()) {
    ::EnumThreadWindows(::GetCurrentThreadId(), Collect, reinterpret_cast<LPARAM>(this));
    for (HWND window : disabled_) ::EnableWindow(window, FALSE);
  }
  ~TaskWindowsDisabled() {
    for (HWND window : disabled_) ::EnableWindow(window, TRUE);
    if (active_ && ::IsWindow(active_)) ::SetActiveWindow(active_);
    // A disabled window loses the focus: it goes back where it was.
    if (focus_ && ::IsWindow(focus_) && ::IsWindowVisible(focus_)) ::SetFocus(focus_);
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
  HWND focus_;
  std::vector<HWND> disabled_;
};

bool IsMinimizeCommand(int show_command) {
  return show_command == SW_MINIMIZE || show_command == SW_SHOWMINIMIZED ||
         show_command == SW_SHOWMINNOACTIVE || show_command == SW_FORCEMINIMIZE;
}

// How the program's starter asked to show its first window.
int StartupShowCommand() {
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  ::GetStartupInfoW(&startup);
  return (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : SW_SHOWNORMAL;
}

}  // namespace

Application::Application(std::string title, int icon_id) : title_(std::move(title)) {
  HINSTANCE instance = ::GetModuleHandleW(nullptr);
  RegisterObjectWindowClass(kApplicationWindowClass, ObjectWindowProc<Application>,
                            ::LoadIconW(instance, MAKEINTRESOURCEW(icon_id)));
  // Zero-sized at the screen's centre: it only carries the title and icon
  // for the task bar, and message boxes centre over it.
  ::CreateWindowExW(0, kApplicationWindowClass, Widen(title_).c_str(),
                    WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX,
                    ::GetSystemMetrics(SM_CXSCREEN) / 2, ::GetSystemMetrics(SM_CYSCREEN) / 2, 0, 0,
                    nullptr, nullptr, instance, this);
  if (!window_) RaiseLastOSError();
}

LRESULT Application::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_ACTIVATE:
      OnActivate(LOWORD(wparam) != WA_INACTIVE);
      return 0;
    case WM_CLOSE:
      // "Close window" of the task bar closes the main window.
      if (main_form_) main_form_->Close();
      return 0;
  }
  return ::DefWindowProcW(window_.Get(), message, wparam, lparam);
}

void Application::OnActivate(bool active) {
  // The task bar activates this window; hand the activation on to the main
  // window or to the box that is open over it.
  if (!active) return;
  HWND popup = ::GetLastActivePopup(window_.Get());
  if (popup != window_.Get() && ::IsWindowVisible(popup) && ::IsWindowEnabled(popup))
    ::SetActiveWindow(popup);
}

void Application::CreateMainForm(Form& form) {
  form.Create();
  main_form_ = &form;
}

void Application::OnFormClosed(Form& form) {
  if (&form == main_form_) {
    Terminate();
  } else {
    ::ShowWindow(form.Handle(), SW_HIDE);
  }
}

bool Application::OnFormMinimized(Form& form) {
  if (&form != main_form_) return false;
  Minimize();
  return true;
}

void Application::Run() {
  if (!main_form_) return;
  ShowMainForm();
  while (!terminated_) {
    // Waits without using the processor. Unlike WaitMessage, this also
    // wakes for input that a modal loop has already seen but left queued.
    if (!ProcessMessage())
      ::MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
}

void Application::ShowMainForm() {
  int show_command = StartupShowCommand();
  ::ShowWindow(window_.Get(), SW_SHOWNOACTIVATE);
  main_form_->Show(show_command == SW_SHOWMAXIMIZED ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
  if (IsMinimizeCommand(show_command)) Minimize();
}

// Minimising through the application window hides the main window with it.
void Application::Minimize() { ::ShowWindow(window_.Get(), SW_MINIMIZE); }

bool Application::ProcessMessage() {
  MSG message;
  if (!::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) return false;
  if (message.message == WM_QUIT) {
    terminated_ = true;
  } else if (!(main_form_ && main_form_->TranslateKey(message))) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  return true;
}

void Application::ProcessMessages() {
  while (ProcessMessage()) {
  }
}

void Application::Terminate() { ::PostQuitMessage(0); }

void Application::ReportException() noexcept {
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

void Application::ShowException(const std::string& message) {
  MessageBox(WithFinalStop(message), MB_ICONERROR | MB_OK);
}

void Application::ShowMessage(const std::string& text) { MessageBox(text, MB_OK); }

int Application::MessageBox(const std::string& text, UINT flags) {
  TaskWindowsDisabled disabled;
  return ::MessageBoxW(window_.Get(), Widen(text).c_str(), Widen(title_).c_str(), flags);
}

}  // namespace kelvo
