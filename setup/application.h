// The application object: its title, its main window, the message loop, its
// termination and the default display of errors.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <utility>

#include "setup/gdi.h"

namespace kelvo {

class TForm;

class TApplication {
 public:
  TApplication();
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  // No initialisation routine is registered; kept for the start-up order.
  void Initialize() {}

  // The name the task bar shows and the caption of every message box.
  void SetTitle(const std::string& title);
  const std::string& Title() const { return title_; }

  // Allocates a Form, stores it in `reference`, builds it (its creation
  // handler runs there) and makes it the main window when there is none.
  // On a failure `reference` is reset and the exception passes on.
  template <class Form>
  void CreateForm(Form*& reference);

  // Shows the main window and handles messages until termination.
  void Run();
  // Asks the message loop to end; the running handler finishes first.
  void Terminate();
  // Dispatches every waiting message; a quit request marks termination.
  void ProcessMessages();
  bool Terminated() const { return terminated_; }

  // The full path of the program's own executable.
  std::string ExeName() const;
  // The application window: owner of the main window and of message boxes.
  HWND Handle() const { return window_.Get(); }
  bool IsMainForm(const TForm* form) const { return form && form == main_form_.get(); }
  // Minimises through the application window, which hides the main window.
  void Minimize();

  // The default error display for the exception being handled; call it only
  // inside a catch block. Never raises.
  void HandleException() noexcept;
  // Error box: title as caption, stop icon, "." appended when the message
  // does not end in one (or in a smaller character code).
  void ShowException(const std::string& message);
  // A modal box owned by the application, with the title as caption; the
  // application's other windows take no input meanwhile.
  int MessageBox(const std::string& text, UINT flags);

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT WndProc(UINT message, WPARAM wparam, LPARAM lparam);
  void OnActivate(bool active);
  void OnClose();

  void CreateHandle();
  void AdoptForm(std::unique_ptr<TForm> form);
  void ShowMainForm();
  bool ProcessMessage();
  void HandleMessage();

  std::string title_;
  bool terminated_ = false;
  Window window_;
  std::unique_ptr<TForm> main_form_;  // released before its owner window_
};

// The one application object of the process.
extern TApplication Application;

// A modal box centred on the screen: the application title as caption, the
// text, no icon and one "OK" button.
void ShowMessage(const std::string& text);

}  // namespace kelvo

#include "setup/form.h"

namespace kelvo {

template <class Form>
void TApplication::CreateForm(Form*& reference) {
  CreateHandle();
  auto form = std::make_unique<Form>();
  reference = form.get();
  try {
    form->Create();
  } catch (...) {
    reference = nullptr;
    throw;
  }
  AdoptForm(std::move(form));
}

}  // namespace kelvo
