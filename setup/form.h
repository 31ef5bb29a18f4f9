// A top-level window in the form's colour and font. Derived forms add their
// components, their creation handler and the decoding of their own messages.
#pragma once

#include <windows.h>

#include "setup/gdi.h"

namespace kelvo {

struct FormLayout {
  const char* class_name;
  const char* caption;
  int left, top, width, height;  // outer bounds in pixels
  COLORREF color;                // background
  int font_height;               // character height in pixels
};

class TForm {
 public:
  virtual ~TForm();
  TForm(const TForm&) = delete;
  TForm& operator=(const TForm&) = delete;

  // Builds the hidden window and its components, then runs the creation
  // handler. An exception leaving that handler goes to the default error
  // display and creation completes; any other exception passes on.
  void Create();

  HWND Handle() const { return window_.Get(); }
  void Show(int show_command);
  // Keeps the top-left corner; the window grows or shrinks downward.
  void SetHeight(int height);
  // For the main window this asks the application to terminate.
  void Close();

 protected:
  explicit TForm(const FormLayout& layout);

  virtual void CreateComponents() = 0;
  virtual void OnCreate() = 0;
  // Decodes the messages of the form; derived forms decode theirs first.
  virtual LRESULT WndProc(UINT message, WPARAM wparam, LPARAM lparam);
  // Destroys the window and its children; derived forms call it first in
  // their destructor, while their components still exist.
  void DestroyHandle() { window_.Reset(nullptr); }

  // The text colour of a static child control; the system's window text
  // colour unless a form says otherwise.
  virtual COLORREF ControlTextColor(HWND control) const;

  HFONT FormFont() const { return font_.Get(); }
  HBRUSH BackgroundBrush() const { return background_.Get(); }
  COLORREF Color() const { return layout_.color; }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void RegisterWindowClass() const;
  void CreateHandle();
  bool OnEraseBackground(HDC dc);
  HBRUSH OnCtlColorStatic(HDC dc, HWND control);
  bool OnSysCommand(WPARAM command);

  FormLayout layout_;
  Brush background_;
  Font font_;
  Window window_;
};

// A font of the form's face: "MS Sans Serif", or the nearest sans-serif face
// when the system lacks it. `height` is the character height in pixels.
Font CreateFormFont(int height);

}  // namespace kelvo
