/*
 * Creates and drives the system controls of a form by sending window messages to the handles kept
 * here. LoadCommonControls registers the progress bar and tooltip classes, so it has to run before
 * either is made. The window-creating constructors raise on failure, so later methods use their
 * handle without testing it. Labels measure themselves again after each change of text, and the
 * timer keeps its own flag of whether it runs.
 */
#include "setup/controls.h"

#include <commctrl.h>

#include "base/exception.h"
#include "base/messages.h"
#include "base/system.h"

namespace kelvo {
namespace {

constexpr char kNotEnoughTimers[] = "Not enough timers available";

HWND CreateChild(HWND parent, int id, const char* window_class, DWORD style,
                 const Bounds& bounds, const char* text = "") {
  HWND child = ::CreateWindowExA(0, window_class, text, WS_CHILD | style, bounds.left,
                                 bounds.top, bounds.width, bounds.height, parent,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                 ::GetModuleHandleA(nullptr), nullptr);
  if (!child) RaiseLastOSError();
  return child;
}

}  // namespace

void LoadCommonControls() {
  using InitFunction = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
  // Stays loaded for the process: the classes it registers live in it.
  HMODULE module = ::LoadLibraryExA("comctl32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!module) RaiseLastOSError();
  auto init = reinterpret_cast<InitFunction>(
      reinterpret_cast<void*>(::GetProcAddress(module, "InitCommonControlsEx")));
  if (!init) RaiseLastOSError();
  INITCOMMONCONTROLSEX classes = {sizeof classes, ICC_PROGRESS_CLASS | ICC_BAR_CLASSES};
  if (!init(&classes)) RaiseOSError(0);
}

TLabel::TLabel(HWND parent, int id, const Bounds& bounds, HFONT font, bool auto_size,
               bool visible, const std::string& text)
    : window_(CreateChild(parent, id, "STATIC",
                          SS_LEFT | SS_NOPREFIX | (visible ? WS_VISIBLE : 0), bounds,
                          text.c_str())),
      font_(font),
      auto_size_(auto_size) {
  ::SendMessageA(window_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  // An auto-sized label takes just its left and top from the bounds; width and height are replaced
  // here.
  AdjustSize();
}

void TLabel::SetText(const std::string& text) {
  ::SetWindowTextA(window_, text.c_str());
  AdjustSize();
}

void TLabel::AdjustSize() {
  if (!auto_size_) return;
  int length = ::GetWindowTextLengthA(window_);
  // One more than the length, for the terminating NUL that GetWindowTextA writes: a text of 5
  // bytes needs 6.
  std::string text(length + 1, '\0');
  ::GetWindowTextA(window_, &text[0], length + 1);
  HDC dc = ::GetDC(window_);
  SIZE extent = {};
  // The height comes from the font rather than the text, so an empty label shrinks to zero width
  // but keeps a line's height.
  TEXTMETRICA metrics = {};
  {
    SelectedObject font(dc, font_);
    ::GetTextExtentPoint32A(dc, text.c_str(), length, &extent);
    ::GetTextMetricsA(dc, &metrics);
  }
  ::ReleaseDC(window_, dc);
  ::SetWindowPos(window_, nullptr, 0, 0, extent.cx, metrics.tmHeight,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// icon_ is declared before window_, so the icon is loaded first. The control shows it without
// taking ownership, so icon_ has to hold it.
TImage::TImage(HWND parent, int id, const Bounds& bounds, int icon_id)
    : icon_(static_cast<HICON>(::LoadImageA(::GetModuleHandleA(nullptr),
                                            MAKEINTRESOURCEA(icon_id), IMAGE_ICON,
                                            ::GetSystemMetrics(SM_CXICON),
                                            ::GetSystemMetrics(SM_CYICON), 0))),
      window_(CreateChild(parent, id, "STATIC", WS_VISIBLE | SS_ICON | SS_REALSIZEIMAGE,
                          bounds)) {
  ::SendMessageA(window_, STM_SETICON, reinterpret_cast<WPARAM>(icon_.Get()), 0);
}

TProgressBar::TProgressBar(HWND parent, int id, const Bounds& bounds, int maximum, int step)
    : window_(CreateChild(parent, id, PROGRESS_CLASSA, WS_VISIBLE, bounds)),
      height_(bounds.height) {
  ::SendMessageA(window_, PBM_SETRANGE32, 0, maximum);
  ::SendMessageA(window_, PBM_SETSTEP, step, 0);
  ::SendMessageA(window_, PBM_SETPOS, 0, 0);
}

int TProgressBar::Position() const {
  return static_cast<int>(::SendMessageA(window_, PBM_GETPOS, 0, 0));
}

int TProgressBar::Max() const {
  return static_cast<int>(::SendMessageA(window_, PBM_GETRANGE, FALSE, 0));
}

// A step past the maximum makes the system control start over from the beginning, so a caller that
// wants to stop at the end compares Position() with Max().
void TProgressBar::StepIt() { ::SendMessageA(window_, PBM_STEPIT, 0, 0); }

// With a client height of 300 and a bar height of 20, the bar's top lands at 280.
void TProgressBar::AlignBottom(int client_width, int client_height) {
  ::SetWindowPos(window_, nullptr, 0, client_height - height_, client_width, height_,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

TToolTip::TToolTip(HWND owner)
    : window_(::CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr,
                                WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr,
                                ::GetModuleHandleA(nullptr), nullptr)) {
  if (!window_) RaiseLastOSError();
}

void TToolTip::Add(HWND control, const std::string& text) {
  TOOLINFOA tool = {};
  tool.cbSize = TTTOOLINFOA_V2_SIZE;  // understood by every version of the DLL
  // The control is identified by its window handle, and the tooltip subclasses it to see its mouse
  // messages, so the form need not relay them.
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = ::GetParent(control);
  tool.uId = reinterpret_cast<UINT_PTR>(control);
  tool.lpszText = const_cast<char*>(text.c_str());  // the tooltip keeps a copy
  ::SendMessageA(window_, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
}

void TTimer::Enable() {
  // A second SetTimer with the same ID would restart the interval and put off the next tick.
  if (enabled_) return;
  if (!::SetTimer(owner_, id_, interval_ms_, nullptr)) throw Exception(kNotEnoughTimers);
  // Set after success, so a failed start leaves Disable nothing to kill.
  enabled_ = true;
}

void TTimer::Disable() {
  if (!enabled_) return;
  ::KillTimer(owner_, id_);
  enabled_ = false;
}

}  // namespace kelvo
