// The application: its title, its main window, the message loop, its
// termination and the default display of errors. The program's entry owns
// it; its forms reach it through FormHost.
#pragma once

#include <windows.h>

#include <string>

#include "ui/form.h"
#include "ui/gdi.h"

namespace kelvo {

class Application : public FormHost {
 public:
  // Creates the application window, which carries `title` for the task bar
  // and as the caption of every message box. Raises Exception.
  // `icon_id`: the program's icon resource, shown for it in the task bar.
  Application(std::string title, int icon_id);
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Builds `form` (its creation handler runs there) and makes it the main
  // window. The form must outlive the message loop.
  void CreateMainForm(Form& form);
  // Shows the main window and handles messages until termination.
  void Run();
  // Asks the message loop to end; the running handler finishes first.
  void Terminate();
  // Dispatches every waiting message; a quit request marks termination.
  void ProcessMessages();

  // The default error display for the exception being handled: an error
  // box with the title as caption and a stop icon, with "." appended when
  // the message ends in a character above it. Never raises.
  void ReportException() noexcept override;
  void ShowException(const std::string& message);
  // A modal box centred on the screen: the title as caption, the text, no
  // icon and one "OK" button.
  void ShowMessage(const std::string& text);

  // FormHost.
  HWND OwnerWindow() const override { return window_.Get(); }
  void OnFormClosed(Form& form) override;
  bool OnFormMinimized(Form& form) override;

 private:
  template <class T>
  friend LRESULT CALLBACK ObjectWindowProc(HWND, UINT, WPARAM, LPARAM);

  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam);
  void OnUncaughtException() { ReportException(); }
  void OnActivate(bool active);

  void ShowMainForm();
  void Minimize();
  bool ProcessMessage();
  // A box owned by the application; its other windows take no input meanwhile.
  int MessageBox(const std::string& text, UINT flags);

  std::string title_;
  bool terminated_ = false;
  Form* main_form_ = nullptr;
  Window window_;
};

}  // namespace kelvo
