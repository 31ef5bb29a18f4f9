/*
 * Creates system controls and drives them through window messages. Child controls go through
 * CreateChild, which raises when the system refuses one; the tooltip is an owned popup and is
 * created directly. LoadCommonControls registers the progress bar and tooltip classes, so it must
 * run before either is built. The icon and the bar start with empty bounds and are placed later,
 * while an auto-size label measures itself again after each change of text or font.
 */
#include "ui/controls.h"

#include <commctrl.h>

#include <utility>

#include "base/exception.h"
#include "base/messages.h"
#include "base/system_library-win32.h"
#include "base/unicode-win32.h"

namespace kelvo {
namespace {

constexpr char kNotEnoughTimers[] = "Not enough timers available";

HWND CreateChild(HWND parent, int id, const wchar_t* window_class, DWORD style,
                 const Bounds& bounds, const std::string& text = "") {
  HWND child = ::CreateWindowExW(0, window_class, Widen(text).c_str(), WS_CHILD | style,
                                 bounds.left, bounds.top, bounds.width, bounds.height, parent,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                 ::GetModuleHandleW(nullptr), nullptr);
  if (!child) RaiseLastOSError();
  return child;
}

}  // namespace

void LoadCommonControls() {
  using InitFunction = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
  // Stays loaded for the process: the classes it registers live in it.
  HMODULE module = LoadSystemLibrary(L"comctl32.dll");
  if (!module) RaiseLastOSError();
  auto init = ExportedFunction<InitFunction>(module, "InitCommonControlsEx");
  if (!init) RaiseLastOSError();
  // ICC_BAR_CLASSES is the group that holds the tooltip class.
  INITCOMMONCONTROLSEX classes = {sizeof classes, ICC_PROGRESS_CLASS | ICC_BAR_CLASSES};
  if (!init(&classes)) RaiseOSError(0);
}

TextLabel::TextLabel(HWND parent, int id, const Bounds& bounds, HFONT font, bool auto_size,
                     bool visible, const std::string& text)
    : window_(CreateChild(parent, id, L"STATIC", SS_LEFT | SS_NOPREFIX | (visible ? WS_VISIBLE : 0),
                          bounds, text)),
      font_(font),
      auto_size_(auto_size) {
  ::SendMessageW(window_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  FitToText();
}

void TextLabel::Place(const Bounds& bounds, HFONT font) {
  // Stored first, as FitToText measures with it. The label does not own the handle, so the caller
  // must keep the font alive while the label uses it.
  font_ = font;
  ::SendMessageW(window_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  ::SetWindowPos(window_, nullptr, bounds.left, bounds.top, bounds.width, bounds.height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  FitToText();
  ::InvalidateRect(window_, nullptr, TRUE);
}

void TextLabel::SetText(const std::string& text) {
  ::SetWindowTextW(window_, Widen(text).c_str());
  FitToText();
}

// Reads the text back from the window, measures it in the label's font and resizes the window,
// leaving its corner alone. The height comes from the font, not the text, so an empty label keeps
// one line's height at zero width.
void TextLabel::FitToText() {
  if (!auto_size_) return;
  int length = ::GetWindowTextLengthW(window_);
  // The length leaves out the terminating NUL, which GetWindowTextW also writes: 5 characters need
  // room for 6.
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  ::GetWindowTextW(window_, text.data(), length + 1);
  SIZE extent = {};
  TEXTMETRICW metrics = {};
  {
    ScreenDC dc(::GetDC(nullptr));
    SelectedObject font(dc.Get(), font_);
    ::GetTextExtentPoint32W(dc.Get(), text.c_str(), length, &extent);
    ::GetTextMetricsW(dc.Get(), &metrics);
  }
  ::SetWindowPos(window_, nullptr, 0, 0, extent.cx, metrics.tmHeight,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

IconPicture::IconPicture(HWND parent, int id, int icon_id)
    : icon_id_(icon_id),
      window_(
          CreateChild(parent, id, L"STATIC", WS_VISIBLE | SS_ICON | SS_REALSIZEIMAGE, Bounds{})) {}

void IconPicture::Place(const Bounds& bounds, int icon_size) {
  // The new icon is shown before the old one goes.
  Icon icon(static_cast<HICON>(::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(icon_id_),
                                            IMAGE_ICON, icon_size, icon_size, 0)));
  ::SendMessageW(window_, STM_SETICON, reinterpret_cast<WPARAM>(icon.Get()), 0);
  icon_ = std::move(icon);
  ::SetWindowPos(window_, nullptr, bounds.left, bounds.top, bounds.width, bounds.height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

ProgressBar::ProgressBar(HWND parent, int id, int maximum, int step)
    : window_(CreateChild(parent, id, PROGRESS_CLASSW, WS_VISIBLE, Bounds{})) {
  ::SendMessageW(window_, PBM_SETRANGE32, 0, maximum);
  ::SendMessageW(window_, PBM_SETSTEP, step, 0);
  ::SendMessageW(window_, PBM_SETPOS, 0, 0);
}

int ProgressBar::Position() const {
  return static_cast<int>(::SendMessageW(window_, PBM_GETPOS, 0, 0));
}

void ProgressBar::SetPosition(int position) {
  ::SendMessageW(window_, PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

// Uses the height from SetHeight, which is 0 until that is called. In a 400 by 300 client area a
// height of 16 puts the bar at top 284, 400 wide.
void ProgressBar::AlignBottom(int client_width, int client_height) {
  ::SetWindowPos(window_, nullptr, 0, client_height - height_, client_width, height_,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

ToolTip::ToolTip(HWND owner)
    : window_(::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr,
                                ::GetModuleHandleW(nullptr), nullptr)) {
  if (!window_) RaiseLastOSError();
}

void ToolTip::Add(HWND control, const std::string& text) {
  std::wstring wide = Widen(text);
  TOOLINFOW tool = {};
  tool.cbSize = TTTOOLINFOW_V2_SIZE;  // understood by every version of the DLL
  // With these flags uId is a window handle, and the tooltip watches that window's mouse messages
  // itself, so the parent need not relay them.
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = ::GetParent(control);
  tool.uId = reinterpret_cast<UINT_PTR>(control);
  tool.lpszText = wide.data();  // the tooltip keeps a copy
  ::SendMessageW(window_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

void IntervalTimer::Start() {
  // A second call neither restarts the interval nor sets another timer.
  if (running_) return;
  if (!::SetTimer(owner_, id_, interval_ms_, nullptr)) throw Exception(kNotEnoughTimers);
  // Set only after success, so a raised exception leaves the timer stopped.
  running_ = true;
}

void IntervalTimer::Stop() {
  // The destructor also comes here, perhaps after an earlier Stop or with no Start at all.
  if (!running_) return;
  ::KillTimer(owner_, id_);
  running_ = false;
}

}  // namespace kelvo
