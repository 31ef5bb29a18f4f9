// The child controls of a window: text labels, an icon picture, a progress
// bar, a tooltip, and a timer. Each is a thin owner of a system control,
// which its parent window destroys with itself.
#pragma once

#include <windows.h>

#include <string>

#include "ui/bounds.h"
#include "ui/gdi.h"

namespace kelvo {

// Loads the common controls from System32 (they are not among the system's
// known DLLs, so a copy beside the program must never be taken) and
// registers the progress bar and tooltip classes. Raises Exception.
void LoadCommonControls();

// A "STATIC" text. Word-wrapped and clipped inside fixed bounds, or, when
// `auto_size`, resized to its one line of text.
class TextLabel {
 public:
  TextLabel(HWND parent, int id, const Bounds& bounds, HFONT font, bool auto_size, bool visible,
            const std::string& text);
  HWND Handle() const { return window_; }
  void SetText(const std::string& text);
  void Show() { ::ShowWindow(window_, SW_SHOW); }
  // New bounds and font (an auto-size label keeps only the top-left corner).
  void Place(const Bounds& bounds, HFONT font);

 private:
  void FitToText();

  HWND window_;
  HFONT font_;
  bool auto_size_;
};

// A "STATIC" icon, drawn unscaled at the top-left of its bounds, in the
// icon resource's image of the size asked for.
class IconPicture {
 public:
  IconPicture(HWND parent, int id, int icon_id);
  void Place(const Bounds& bounds, int icon_size);

 private:
  int icon_id_;
  Icon icon_;
  HWND window_;
};

// A horizontal segmented "msctls_progress32" bar.
class ProgressBar {
 public:
  ProgressBar(HWND parent, int id, int maximum, int step);
  int Position() const;
  void SetPosition(int position);
  // Keeps the bar along the bottom edge of its parent, full width.
  void AlignBottom(int client_width, int client_height);
  void SetHeight(int height) { height_ = height; }

 private:
  HWND window_;
  int height_ = 0;
};

// A tooltip that shows a text while the pointer rests on one control.
class ToolTip {
 public:
  explicit ToolTip(HWND owner);
  void Add(HWND control, const std::string& text);

 private:
  HWND window_;
};

// Ticks as WM_TIMER with the timer's id to its owner window. A stopped
// timer's late ticks are to be ignored by the owner (IsRunning() says so).
class IntervalTimer {
 public:
  IntervalTimer(HWND owner, UINT_PTR id, UINT interval_ms)
      : owner_(owner), id_(id), interval_ms_(interval_ms) {}
  ~IntervalTimer() { Stop(); }
  IntervalTimer(const IntervalTimer&) = delete;
  IntervalTimer& operator=(const IntervalTimer&) = delete;

  // Raises Exception("Not enough timers available") when the system has none.
  void Start();
  void Stop();
  bool IsRunning() const { return running_; }
  UINT_PTR Id() const { return id_; }

 private:
  HWND owner_;
  UINT_PTR id_;
  UINT interval_ms_;
  bool running_ = false;
};

}  // namespace kelvo
