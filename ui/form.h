// A top-level window in the form's colour and font. Derived forms add their
// components, their creation handler and the decoding of their own messages.
// What a form needs of the application comes through FormHost.
#pragma once

#include <windows.h>

#include "ui/bounds.h"
#include "ui/colors.h"
#include "ui/gdi.h"

namespace kelvo {

class Form;

// The application as its forms see it.
class FormHost {
 public:
  // The window that owns every form (and carries the task-bar entry).
  virtual HWND OwnerWindow() const = 0;
  // The default error display for the exception being handled; call it
  // only inside a catch block.
  virtual void ReportException() noexcept = 0;
  // A form was asked to close; the main form's closing ends the program.
  virtual void OnFormClosed(Form& form) = 0;
  // A form was asked to minimise; true when the host did it.
  virtual bool OnFormMinimized(Form& form) = 0;

 protected:
  ~FormHost() = default;
};

// Sizes are given for 96 DPI; the form scales them to its display's DPI.
struct FormLayout {
  const wchar_t* class_name;
  const char* caption;
  int left, top;   // outer top-left corner
  COLORREF color;  // background
  int icon_id;     // the window's icon resource
};

class Form {
 public:
  virtual ~Form();
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  // Builds the hidden window and its components, then runs the creation
  // handler. An exception leaving that handler goes to the default error
  // display and creation completes; any other exception passes on.
  void Create();

  HWND Handle() const { return window_.Get(); }
  void Show(int show_command);
  // What the close button, the system menu, the task bar and Escape do.
  virtual void Close() { host_.OnFormClosed(*this); }
  // The keyboard's moves between the form's controls, taken from the
  // message loop before dispatch: Tab and Shift+Tab through the visible
  // WS_TABSTOP controls, Enter on the focused button or else the default
  // one, Escape as Close(). True when the key was taken.
  bool TranslateKey(const MSG& message);

 protected:
  Form(FormHost& host, const FormLayout& layout);

  virtual void CreateComponents() = 0;
  virtual void OnCreate() = 0;
  // The client area the form wants at `dpi`; FitToClient() sizes the
  // window to it.
  virtual Extent ClientExtent(int dpi) const = 0;
  // The character height of the form's font at `dpi`.
  virtual int FontHeight(int dpi) const = 0;
  // Places the components for the form's DPI (Dpi(), FormFont() are set).
  virtual void LayOut() = 0;
  // The button Enter presses when the focus is on no button; none by default.
  virtual HWND DefaultButton() const { return nullptr; }
  // Decodes the messages of the form; derived forms decode theirs first.
  virtual LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam);
  // Destroys the window and its children; derived forms call it first in
  // their destructor, while their components still exist.
  void DestroyHandle() { window_.Reset(); }
  // Sizes the window around ClientExtent(Dpi()), keeping its top-left
  // corner and the monitor's work area; a maximised or minimised window
  // keeps its look and gets the size for when it is restored.
  void FitToClient();
  // Gives `control` the focus now if the form is active, or when it is
  // activated next.
  void FocusControl(HWND control);

  // The text colour of a static child control; the colours' text colour
  // unless a form says otherwise.
  virtual COLORREF ControlTextColor(HWND control) const;

  FormHost& Host() const { return host_; }
  HFONT FormFont() const { return font_.Get(); }
  // The form's own colours, or in high contrast the system's.
  const FormColors& Colors() const { return colors_; }
  int Dpi() const { return dpi_; }

 private:
  template <class T>
  friend LRESULT CALLBACK ObjectWindowProc(HWND, UINT, WPARAM, LPARAM);

  void OnUncaughtException() { host_.ReportException(); }
  void CreateHandle();
  bool OnEraseBackground(HDC dc);
  HBRUSH OnCtlColorStatic(HDC dc, HWND control);
  void OnActivate(bool active);
  void OnDpiChanged(int dpi, const RECT& suggested);
  bool OnGetDpiScaledSize(int dpi, SIZE* size) const;
  void ApplyDpi(int dpi);
  void ApplyColors();
  // The system's colours or its high-contrast setting changed.
  void OnColorsChanged();
  Extent OuterExtent(int dpi) const;
  void MoveFocus(bool backwards);
  void PressButton();
  LRESULT OnQueryUiState();
  void OnKeyboardUsed();

  FormHost& host_;
  FormLayout layout_;
  FormColors colors_ = {};
  Brush background_;
  Font font_;
  int dpi_ = kDefaultDpi;
  // The control that had the focus when the form was last deactivated.
  HWND focused_control_ = nullptr;
  bool keyboard_used_ = false;  // focus marks show from then on
  Window window_;
};

// A font of the form's face: "MS Sans Serif", or the nearest sans-serif face
// when the system lacks it. `height` is the character height in pixels.
Font CreateFormFont(int height);

}  // namespace kelvo
