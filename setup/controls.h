// The child controls of a form: text labels, an icon picture, a progress bar,
// a tooltip, and the form's timer. Each is a thin owner of a system control,
// which its parent window destroys with itself.
#pragma once

#include <windows.h>

#include <string>

#include "setup/gdi.h"

namespace kelvo {

struct Bounds {
  int left, top, width, height;
};

// Loads the common controls from System32 (they are not among the system's
// known DLLs, so a copy beside the program must never be taken) and
// registers the progress bar and tooltip classes. Raises EOSError.
void LoadCommonControls();

// A "STATIC" text. Word-wrapped and clipped inside fixed bounds, or, when
// `auto_size`, resized to its one line of text.
class TLabel {
 public:
  TLabel(HWND parent, int id, const Bounds& bounds, HFONT font, bool auto_size, bool visible,
         const std::string& text);
  HWND Handle() const { return window_; }
  void SetText(const std::string& text);
  void Show() { ::ShowWindow(window_, SW_SHOW); }

 private:
  void AdjustSize();

  HWND window_;
  HFONT font_;
  bool auto_size_;
};

// A "STATIC" icon, drawn unscaled at the top-left of its bounds in the
// system's large-icon size.
class TImage {
 public:
  TImage(HWND parent, int id, const Bounds& bounds, int icon_id);

 private:
  Icon icon_;
  HWND window_;
};

// A horizontal segmented "msctls_progress32" bar.
class TProgressBar {
 public:
  TProgressBar(HWND parent, int id, const Bounds& bounds, int maximum, int step);
  HWND Handle() const { return window_; }
  int Position() const;
  int Max() const;
  void StepIt();
  // Keeps the bar along the bottom edge of its parent, full width.
  void AlignBottom(int client_width, int client_height);

 private:
  HWND window_;
  int height_;
};

// A tooltip that shows a text while the pointer rests on one control.
class TToolTip {
 public:
  explicit TToolTip(HWND owner);
  void Add(HWND control, const std::string& text);

 private:
  HWND window_;
};

// Ticks as WM_TIMER with the timer's id to its owner window. A stopped
// timer's late ticks are to be ignored by the owner (Enabled() says so).
class TTimer {
 public:
  TTimer(HWND owner, UINT_PTR id, UINT interval_ms)
      : owner_(owner), id_(id), interval_ms_(interval_ms) {}
  ~TTimer() { Disable(); }
  TTimer(const TTimer&) = delete;
  TTimer& operator=(const TTimer&) = delete;

  // Raises Exception("Not enough timers available") when the system has none.
  void Enable();
  void Disable();
  bool Enabled() const { return enabled_; }
  UINT_PTR Id() const { return id_; }

 private:
  HWND owner_;
  UINT_PTR id_;
  UINT interval_ms_;
  bool enabled_ = false;
};

}  // namespace kelvo
