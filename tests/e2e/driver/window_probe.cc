// kelvo-window-probe: reads the state of a running setup window for the
// end-to-end tests. It runs under Wine in the same prefix as the setup
// program, so both share one window manager and see the same windows.
//
//   kelvo-window-probe [state]      the window's state as key=value lines;
//                                   exit code 1 when there is no setup window
//   kelvo-window-probe latency MS   waits up to MS for the window, then sends
//                                   it WM_NULL again and again until the
//                                   Install button shows, the window goes or
//                                   MS pass; prints the longest round trip
//                                   and when the button showed
//   kelvo-window-probe bar MS [FILE SIZE]...
//                                   waits up to MS for the window, then
//                                   samples the progress bar until the
//                                   Install button shows, the window goes or
//                                   MS pass; prints the distinct positions,
//                                   how often the bar went backwards, and how
//                                   often it stood full while a FILE did not
//                                   yet have its SIZE in bytes
//   kelvo-window-probe tamper FILE  opens FILE for writing, renames it (and
//                                   back) and deletes it, as another program
//                                   could; prints each step's error code
//                                   (0: it worked)
//   kelvo-window-probe close        asks the setup window to close (WM_CLOSE,
//                                   as the title bar's close button does)
//   kelvo-window-probe close-when-shown MS
//                                   waits up to MS for the setup window to
//                                   show, then at once reads its bar and asks
//                                   it to close; prints "waiting=1" first
//                                   and the bar's position when it closed
//   kelvo-window-probe fit STATUS-PX FORM-PX
//                                   the status text and the md5 line as the
//                                   screen shows them, against the same texts
//                                   drawn whole in "MS Sans Serif" of those
//                                   character heights: the ink's size in
//                                   each, the pixels that differ and the ink
//                                   of the whole text outside its label
//   kelvo-window-probe colors       the colours each label and button shows
//                                   most on the screen (RRGGBB:PIXELS)
//   kelvo-window-probe syscolors NAME=RRGGBB...
//                                   sets system colours (WINDOW, WINDOWTEXT,
//                                   BTNFACE, BTNTEXT) as the display
//                                   settings do, telling every window
//   kelvo-window-probe highcontrast on|off
//                                   switches the high-contrast test build
//                                   of the setup program and tells it
//   kelvo-window-probe names        each button's name and role as a screen
//                                   reader reads them (oleacc)
//   kelvo-window-probe wait         does nothing until it is ended from
//                                   outside: a stand-in for running copies
//
// Texts are read with WM_GETTEXT under a timeout, so a window whose thread
// is busy makes the probe report an empty text instead of hanging.
#include <windows.h>
#include <commctrl.h>
#include <oleacc.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "setup/control_ids.h"
#include "ui/gdi.h"

namespace {

constexpr UINT kMessageTimeoutMs = 2000;

HWND FindSetupWindow() {
  HWND window = ::FindWindowW(kelvo::kSetupWindowClass, nullptr);
  return window ? window : ::FindWindowA(nullptr, "Kelvo Setup");
}

bool Send(HWND window, UINT message, WPARAM wparam, LPARAM lparam, DWORD_PTR* result) {
  return ::SendMessageTimeoutA(window, message, wparam, lparam, SMTO_ABORTIFHUNG | SMTO_BLOCK,
                               kMessageTimeoutMs, result) != 0;
}

std::string Text(HWND window) {
  char buffer[1024] = {};
  DWORD_PTR copied = 0;
  if (!window ||
      !Send(window, WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer), &copied))
    return "";
  return std::string(buffer, copied < sizeof buffer ? copied : 0);
}

// One line per value: line breaks are shown as \r and \n.
std::string OneLine(const std::string& text) {
  std::string line;
  for (char c : text) {
    if (c == '\r') {
      line += "\\r";
    } else if (c == '\n') {
      line += "\\n";
    } else {
      line += c;
    }
  }
  return line;
}

void PrintRect(const char* key, HWND window) {
  RECT rect = {};
  if (window) ::GetWindowRect(window, &rect);
  std::printf("%s_rect=%ld %ld %ld %ld\n", key, rect.left, rect.top, rect.right, rect.bottom);
  std::printf("%s_center=%ld %ld\n", key, (rect.left + rect.right) / 2,
              (rect.top + rect.bottom) / 2);
}

// Left, top, width and height in the parent's client area.
RECT ClientBounds(HWND control) {
  RECT rect = {};
  if (!control) return rect;
  ::GetWindowRect(control, &rect);
  ::MapWindowPoints(nullptr, ::GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
  return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

void PrintControl(const char* key, HWND setup, int id) {
  HWND control = ::GetDlgItem(setup, id);
  std::printf("%s_visible=%d\n", key, control && ::IsWindowVisible(control) ? 1 : 0);
  PrintRect(key, control);
  RECT bounds = ClientBounds(control);
  std::printf("%s_bounds=%ld %ld %ld %ld\n", key, bounds.left, bounds.top, bounds.right,
              bounds.bottom);
}

// The control of the setup window's thread that has the keyboard focus.
int FocusedControlId(HWND setup) {
  GUITHREADINFO info = {};
  info.cbSize = sizeof info;
  DWORD thread = ::GetWindowThreadProcessId(setup, nullptr);
  if (!::GetGUIThreadInfo(thread, &info) || !info.hwndFocus) return 0;
  return info.hwndFocus == setup ? -1 : ::GetDlgCtrlID(info.hwndFocus);
}

// The probe sees other windows in their own pixels only when it is DPI
// aware itself; otherwise the system scales what it reads to 96 DPI.
void BecomeDpiAware() {
  using SetContextFunction = BOOL(WINAPI*)(HANDLE);
  auto set_context = reinterpret_cast<SetContextFunction>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "SetProcessDpiAwarenessContext")));
  if (!set_context || !set_context(reinterpret_cast<HANDLE>(-4)))  // per monitor v2
    ::SetProcessDPIAware();
}

struct DialogSearch {
  DWORD process;
  HWND found;
};

BOOL CALLBACK MatchMessageBox(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<DialogSearch*>(data);
  char class_name[16] = {};
  DWORD owner = 0;
  ::GetWindowThreadProcessId(window, &owner);
  ::GetClassNameA(window, class_name, sizeof class_name);
  if (owner != search->process || std::string(class_name) != "#32770" || !::IsWindowVisible(window))
    return TRUE;
  search->found = window;
  return FALSE;
}

// A visible message box (#32770) of the given process.
HWND FindMessageBox(DWORD process) {
  DialogSearch search = {process, nullptr};
  ::EnumWindows(MatchMessageBox, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The message of a message box: its static control that holds text (the
// icon is a static control without text).
std::string MessageBoxText(HWND box) {
  std::string text;
  for (HWND child = ::FindWindowExA(box, nullptr, "Static", nullptr); child;
       child = ::FindWindowExA(box, child, "Static", nullptr)) {
    text = Text(child);
    if (!text.empty()) break;
  }
  return text;
}

int PrintState() {
  HWND setup = FindSetupWindow();
  if (!setup) {
    std::printf("found=0\n");
    return 1;
  }
  DWORD process = 0;
  ::GetWindowThreadProcessId(setup, &process);
  RECT outer = {};
  ::GetWindowRect(setup, &outer);
  std::printf("found=1\n");
  std::printf("pid=%lu\n", process);
  std::printf("caption=%s\n", OneLine(Text(setup)).c_str());
  std::printf("visible=%d\n", ::IsWindowVisible(setup) ? 1 : 0);
  std::printf("width=%ld\n", outer.right - outer.left);
  std::printf("height=%ld\n", outer.bottom - outer.top);
  RECT client = {};
  ::GetClientRect(setup, &client);
  std::printf("client=%ld %ld\n", client.right, client.bottom);
  std::printf("focus=%d\n", FocusedControlId(setup));
  DWORD_PTR ui_state = 0;
  Send(setup, WM_QUERYUISTATE, 0, 0, &ui_state);
  std::printf("focus_marks_hidden=%d\n", (ui_state & UISF_HIDEFOCUS) ? 1 : 0);
  BOOL cues = FALSE;
  ::SystemParametersInfoW(SPI_GETKEYBOARDCUES, 0, &cues, 0);
  std::printf("keyboard_cues_always=%d\n", cues ? 1 : 0);
  std::printf("label1_bounds=%s\n",
              [&] {
                RECT b = ClientBounds(::GetDlgItem(setup, kelvo::kStatusLabelId));
                char text[64];
                std::snprintf(text, sizeof text, "%ld %ld %ld %ld", b.left, b.top, b.right,
                              b.bottom);
                return std::string(text);
              }()
                  .c_str());
  RECT logo = ClientBounds(::GetDlgItem(setup, kelvo::kLogoId));
  std::printf("logo_bounds=%ld %ld %ld %ld\n", logo.left, logo.top, logo.right, logo.bottom);
  std::printf("label1=%s\n", OneLine(Text(::GetDlgItem(setup, kelvo::kStatusLabelId))).c_str());
  HWND md5 = ::GetDlgItem(setup, kelvo::kMd5LabelId);
  std::printf("lbmd5=%s\n", OneLine(Text(md5)).c_str());
  PrintControl("lbmd5", setup, kelvo::kMd5LabelId);
  // The label sizes itself to its text, so its width tells which face drew it.
  RECT md5_rect = {};
  if (md5) ::GetWindowRect(md5, &md5_rect);
  std::printf("lbmd5_width=%ld\n", md5_rect.right - md5_rect.left);

  HWND bar = ::GetDlgItem(setup, kelvo::kProgressBarId);
  DWORD_PTR position = 0, low = 0, high = 0;
  if (bar && Send(bar, PBM_GETPOS, 0, 0, &position) && Send(bar, PBM_GETRANGE, TRUE, 0, &low) &&
      Send(bar, PBM_GETRANGE, FALSE, 0, &high)) {
    std::printf("progress=%d\nprogress_min=%d\nprogress_max=%d\n", static_cast<int>(position),
                static_cast<int>(low), static_cast<int>(high));
  } else {
    std::printf("progress=\nprogress_min=\nprogress_max=\n");
  }

  PrintControl("btn_run", setup, kelvo::kInstallButtonId);
  PrintControl("btn_close", setup, kelvo::kCancelButtonId);
  PrintControl("btn_copy", setup, kelvo::kCopyButtonId);
  PrintControl("bar", setup, kelvo::kProgressBarId);

  HWND box = FindMessageBox(process);
  std::printf("msgbox=%d\n", box ? 1 : 0);
  std::printf("msgbox_caption=%s\n", box ? OneLine(Text(box)).c_str() : "");
  std::printf("msgbox_text=%s\n", box ? OneLine(MessageBoxText(box)).c_str() : "");
  PrintRect("msgbox_ok", box ? ::GetDlgItem(box, IDOK) : nullptr);
  return 0;
}

struct ExpectedFile {
  std::wstring path;
  uint64_t size;
};

bool HasSize(const ExpectedFile& file) {
  WIN32_FILE_ATTRIBUTE_DATA data = {};
  if (!::GetFileAttributesExW(file.path.c_str(), GetFileExInfoStandard, &data)) return false;
  return ((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow) == file.size;
}

std::wstring Wide(const char* text) {
  int length = ::MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  std::wstring wide(length > 0 ? length : 1, L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), length);
  wide.resize(wide.size() - 1);
  return wide;
}

// The bar as the work drives it: its positions in order, and whether it
// ever stood at its maximum before the files were whole.
int SampleBar(DWORD timeout_ms, const std::vector<ExpectedFile>& files) {
  DWORD start = ::GetTickCount();
  auto time_left = [&] { return ::GetTickCount() - start < timeout_ms; };
  HWND setup = nullptr;
  while (!(setup = FindSetupWindow()) && time_left()) ::Sleep(5);
  if (!setup) {
    std::printf("found=0\n");
    return 1;
  }
  HWND run = nullptr;
  std::vector<int> seen;
  int backwards = 0, full_early = 0, samples = 0;
  while (::IsWindow(setup) && time_left()) {
    // Whether the window is ready is read before the bar, so the last
    // sample shows the bar as the ready state left it.
    HWND bar = ::GetDlgItem(setup, kelvo::kProgressBarId);
    run = ::GetDlgItem(setup, kelvo::kInstallButtonId);
    bool ready = run && ::IsWindowVisible(run);
    DWORD_PTR position = 0, high = 0;
    if (Send(bar, PBM_GETPOS, 0, 0, &position) && Send(bar, PBM_GETRANGE, FALSE, 0, &high)) {
      int now = static_cast<int>(position);
      ++samples;
      if (!seen.empty() && now < seen.back()) ++backwards;
      if (seen.empty() || seen.back() != now) seen.push_back(now);
      if (now == static_cast<int>(high)) {
        for (const ExpectedFile& file : files)
          if (!HasSize(file)) ++full_early;
      }
    }
    if (ready) break;
    ::Sleep(5);
  }
  std::printf("found=1\nready=%d\nsamples=%d\nbackwards=%d\nfull_early=%d\npositions=",
              run && ::IsWindowVisible(run) ? 1 : 0, samples, backwards, full_early);
  for (size_t i = 0; i < seen.size(); ++i) std::printf(i ? " %d" : "%d", seen[i]);
  std::printf("\n");
  return 0;
}

DWORD ErrorOf(bool worked) { return worked ? 0 : ::GetLastError(); }

// What another program could do to FILE; the setup program's hold must
// refuse all of it with a sharing violation (32).
int Tamper(const char* path) {
  std::wstring file = Wide(path);
  std::wstring moved = file + L".moved";
  HANDLE writer = ::CreateFileW(file.c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  std::printf("write=%lu\n", ErrorOf(writer != INVALID_HANDLE_VALUE));
  if (writer != INVALID_HANDLE_VALUE) ::CloseHandle(writer);
  bool renamed = ::MoveFileExW(file.c_str(), moved.c_str(), 0) != 0;
  std::printf("rename=%lu\n", ErrorOf(renamed));
  if (renamed) ::MoveFileExW(moved.c_str(), file.c_str(), 0);
  std::printf("delete=%lu\n", ErrorOf(::DeleteFileW(file.c_str()) != 0));
  return 0;
}

// Seconds since 1970 on the system clock, the clock the Linux side reads
// too, so that its start times and the probe's times compare.
double UnixTimeNow() {
  constexpr uint64_t kUnixEpochIn100ns = 116444736000000000ULL;
  FILETIME now = {};
  ::GetSystemTimeAsFileTime(&now);
  uint64_t ticks = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  return static_cast<double>(ticks - kUnixEpochIn100ns) / 1e7;
}

double MillisecondsSince(const LARGE_INTEGER& start) {
  LARGE_INTEGER now = {}, frequency = {};
  ::QueryPerformanceCounter(&now);
  ::QueryPerformanceFrequency(&frequency);
  return static_cast<double>(now.QuadPart - start.QuadPart) * 1000.0 /
         static_cast<double>(frequency.QuadPart);
}

// The longest time the window left a message unanswered, from the moment it
// exists until the Install button shows: each sample is the round trip of a
// WM_NULL, which the window's thread answers as soon as it reads its queue.
// "waiting=1" is printed first, so that a caller can start the setup program
// once the probe is up.
int MeasureLatency(DWORD timeout_ms) {
  constexpr UINT kRoundTripLimitMs = 5000;
  constexpr DWORD kSampleGapMs = 10;
  std::printf("waiting=1\n");
  std::fflush(stdout);
  DWORD start = ::GetTickCount();
  auto time_left = [&] { return ::GetTickCount() - start < timeout_ms; };
  HWND setup = nullptr;
  while (!(setup = FindSetupWindow()) && time_left()) ::Sleep(1);
  if (!setup) {
    std::printf("found=0\n");
    return 1;
  }
  LARGE_INTEGER found = {};
  ::QueryPerformanceCounter(&found);
  double longest_ms = 0, longest_at_ms = 0, ready_at = 0;
  int samples = 0, unanswered = 0;
  while (::IsWindow(setup) && time_left()) {
    LARGE_INTEGER sent = {};
    ::QueryPerformanceCounter(&sent);
    DWORD_PTR ignored = 0;
    bool answered =
        ::SendMessageTimeoutW(setup, WM_NULL, 0, 0, SMTO_NORMAL, kRoundTripLimitMs, &ignored) != 0;
    double round_trip_ms = MillisecondsSince(sent);
    if (!answered && !::IsWindow(setup)) break;  // gone, not slow
    ++samples;
    unanswered += answered ? 0 : 1;
    if (round_trip_ms > longest_ms) {
      longest_ms = round_trip_ms;
      longest_at_ms = MillisecondsSince(found) - round_trip_ms;
    }
    HWND run = ::GetDlgItem(setup, kelvo::kInstallButtonId);
    if (run && ::IsWindowVisible(run)) {
      ready_at = UnixTimeNow();
      break;
    }
    ::Sleep(kSampleGapMs);
  }
  std::printf("found=1\nready=%d\nready_at=%.3f\n", ready_at > 0 ? 1 : 0, ready_at);
  // When the longest wait began, counted from the moment the window was found.
  std::printf("max_latency_ms=%.0f\nmax_latency_at_ms=%.0f\n", longest_ms, longest_at_ms);
  std::printf("samples=%d\nunanswered=%d\n", samples, unanswered);
  return 0;
}

kelvo::Font FormFace(int height) {
  return kelvo::Font(::CreateFontW(-height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                                   DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                   DEFAULT_QUALITY, VARIABLE_PITCH | FF_SWISS, L"MS Sans Serif"));
}

std::wstring WideText(HWND window) {
  wchar_t buffer[1024] = {};
  DWORD_PTR copied = 0;
  if (!window || !::SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(buffer),
                                        SMTO_ABORTIFHUNG | SMTO_BLOCK, kMessageTimeoutMs, &copied))
    return L"";
  return std::wstring(buffer, copied < 1024 ? copied : 0);
}

// Pixels of a rectangle, top-down, one 0x00RRGGBB value each.
struct Pixels {
  int width = 0, height = 0;
  std::vector<uint32_t> values;
};

// A 32-bit top-down bitmap selected into a memory DC; `bits` points into it.
struct PixelCanvas {
  kelvo::MemoryDC dc;
  kelvo::Bitmap bitmap;
  uint32_t* bits = nullptr;
  HGDIOBJ previous = nullptr;

  PixelCanvas(int width, int height) : dc(::CreateCompatibleDC(nullptr)) {
    BITMAPINFO info = {};
    info.bmiHeader = {sizeof info.bmiHeader, width, -height, 1, 32, BI_RGB};
    void* memory = nullptr;
    bitmap.Reset(::CreateDIBSection(dc.Get(), &info, DIB_RGB_COLORS, &memory, nullptr, 0));
    bits = static_cast<uint32_t*>(memory);
    previous = ::SelectObject(dc.Get(), bitmap.Get());
  }
  ~PixelCanvas() { ::SelectObject(dc.Get(), previous); }
  Pixels Copy(int width, int height) const {
    ::GdiFlush();
    return {width, height, std::vector<uint32_t>(bits, bits + size_t(width) * height)};
  }
};

// What the screen shows of a window: read from the display itself, so it is
// what the user sees, drawn with the font the window really uses.
Pixels ScreenPixels(HWND window) {
  RECT rect = {};
  ::GetWindowRect(window, &rect);
  int width = rect.right - rect.left, height = rect.bottom - rect.top;
  if (width <= 0 || height <= 0) return {};
  PixelCanvas canvas(width, height);
  kelvo::ScreenDC screen(::GetDC(nullptr));
  ::BitBlt(canvas.dc.Get(), 0, 0, width, height, screen.Get(), rect.left, rect.top, SRCCOPY);
  return canvas.Copy(width, height);
}

// Text as a static label (SS_LEFT | SS_NOPREFIX) draws it, in the form's
// face at HEIGHT pixels, in a box WIDTH wide and as tall as the text needs:
// nothing is cut off.
Pixels DrawnText(const std::wstring& text, int width, int height, uint32_t background) {
  kelvo::Font font = FormFace(height);
  int room = height * 16;
  PixelCanvas canvas(width, room);
  std::fill(canvas.bits, canvas.bits + size_t(width) * room, background);
  kelvo::SelectedObject selected(canvas.dc.Get(), font.Get());
  ::SetBkMode(canvas.dc.Get(), TRANSPARENT);
  ::SetTextColor(canvas.dc.Get(), RGB(0, 0, 0));
  RECT box = {0, 0, width, room};
  ::DrawTextW(canvas.dc.Get(), text.c_str(), static_cast<int>(text.size()), &box,
              DT_LEFT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
  return canvas.Copy(width, room);
}

// The colours of `pixels` with their counts, the most frequent first (of
// equal counts, the lower value).
std::vector<std::pair<int, uint32_t>> RankedColors(const Pixels& pixels) {
  std::map<uint32_t, int> counts;
  for (uint32_t value : pixels.values) ++counts[value & 0xFFFFFF];
  std::vector<std::pair<int, uint32_t>> ranked;
  for (auto [value, count] : counts) ranked.push_back({-count, value});
  std::sort(ranked.begin(), ranked.end());
  return ranked;
}

uint32_t MostFrequent(const Pixels& pixels) {
  auto ranked = RankedColors(pixels);
  return ranked.empty() ? 0 : ranked.front().second;
}

// Ink: a pixel far from the background (smoothing's faint edges are not).
bool IsInk(uint32_t value, uint32_t background) {
  int distance = 0;
  for (int shift = 0; shift < 24; shift += 8)
    distance += std::abs(int((value >> shift) & 0xFF) - int((background >> shift) & 0xFF));
  return distance > 3 * 96;
}

struct InkComparison {
  RECT shown = {};        // bounds of the ink on the screen
  RECT expected = {};     // bounds of the ink of the whole text drawn unclipped
  int mismatched = 0;     // pixels inked in one and not in the other
  int cut = 0;            // ink of the whole text that falls outside the label
  bool measured = false;  // the label was found and has text to compare
};

void Extend(RECT& bounds, int x, int y) {
  if (bounds.right == 0) bounds = {x, y, x + 1, y + 1};
  bounds.left = std::min<LONG>(bounds.left, x), bounds.top = std::min<LONG>(bounds.top, y);
  bounds.right = std::max<LONG>(bounds.right, x + 1);
  bounds.bottom = std::max<LONG>(bounds.bottom, y + 1);
}

// The label's pixels against its text drawn whole in the form's face at
// HEIGHT pixels: equal ink means that face and height drew it, nothing cut.
InkComparison CompareInk(HWND label, int height) {
  InkComparison result;
  Pixels shown = ScreenPixels(label);
  std::wstring text = WideText(label);
  if (shown.values.empty() || text.empty()) return result;
  result.measured = true;
  uint32_t background = MostFrequent(shown);
  Pixels expected = DrawnText(text, shown.width, height, background);
  for (int y = 0; y < expected.height; ++y) {
    for (int x = 0; x < expected.width; ++x) {
      bool expected_ink = IsInk(expected.values[size_t(y) * expected.width + x], background);
      bool shown_ink =
          y < shown.height && IsInk(shown.values[size_t(y) * shown.width + x], background);
      if (expected_ink) Extend(result.expected, x, y);
      if (shown_ink) Extend(result.shown, x, y);
      if (expected_ink && y >= shown.height) ++result.cut;
      if (expected_ink != shown_ink) ++result.mismatched;
    }
  }
  return result;
}

// A label that was not found, or shows no text, reports "none" where the
// counts would be, so that no check takes it for a fit.
void PrintInk(const char* key, const InkComparison& ink) {
  auto count = [&ink](int value) { return ink.measured ? std::to_string(value) : "none"; };
  std::printf("%s_ink=%ld %ld\n%s_expected_ink=%ld %ld\n%s_ink_mismatched=%s\n%s_ink_cut=%s\n", key,
              ink.shown.right - ink.shown.left, ink.shown.bottom - ink.shown.top, key,
              ink.expected.right - ink.expected.left, ink.expected.bottom - ink.expected.top, key,
              count(ink.mismatched).c_str(), key, count(ink.cut).c_str());
}

// The status text and the md5 line as the screen shows them, against the
// same texts drawn whole in "MS Sans Serif" of the given character heights.
int Fit(int status_height, int form_height) {
  HWND setup = FindSetupWindow();
  if (!setup) return 1;
  PrintInk("label1", CompareInk(::GetDlgItem(setup, kelvo::kStatusLabelId), status_height));
  PrintInk("lbmd5", CompareInk(::GetDlgItem(setup, kelvo::kMd5LabelId), form_height));
  return 0;
}

// The colours a control shows most, as RRGGBB:COUNT, most frequent first.
std::string ShownColors(HWND control) {
  auto ranked = RankedColors(ScreenPixels(control));
  std::string text;
  for (size_t i = 0; i < ranked.size() && i < 4; ++i) {
    char entry[24];
    std::snprintf(entry, sizeof entry, "%s%06x:%d", i ? " " : "", ranked[i].second,
                  -ranked[i].first);
    text += entry;
  }
  return text;
}

int PrintColors() {
  HWND setup = FindSetupWindow();
  if (!setup) return 1;
  const struct {
    const char* key;
    int id;
  } controls[] = {{"label1", kelvo::kStatusLabelId},
                  {"lbmd5", kelvo::kMd5LabelId},
                  {"btn_copy", kelvo::kCopyButtonId},
                  {"btn_run", kelvo::kInstallButtonId},
                  {"btn_close", kelvo::kCancelButtonId}};
  for (const auto& control : controls)
    std::printf("%s_colors=%s\n", control.key,
                ShownColors(::GetDlgItem(setup, control.id)).c_str());
  return 0;
}

// Sets system colours as the display settings do (which tells every
// window): NAME=RRGGBB arguments, NAME one of those below.
int SetSystemColors(int count, char** settings) {
  const struct {
    const char* name;
    int index;
  } names[] = {{"WINDOW", COLOR_WINDOW},
               {"WINDOWTEXT", COLOR_WINDOWTEXT},
               {"BTNFACE", COLOR_BTNFACE},
               {"BTNTEXT", COLOR_BTNTEXT}};
  std::vector<INT> indexes;
  std::vector<COLORREF> colors;
  for (int i = 0; i < count; ++i) {
    std::string setting = settings[i];
    size_t equals = setting.find('=');
    for (const auto& name : names) {
      if (setting.substr(0, equals) != name.name) continue;
      unsigned long rgb = std::strtoul(setting.c_str() + equals + 1, nullptr, 16);
      indexes.push_back(name.index);
      colors.push_back(RGB(rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF));
    }
  }
  if (indexes.size() != static_cast<size_t>(count)) return 2;
  return ::SetSysColors(count, indexes.data(), colors.data()) ? 0 : 1;
}

// Switches the high-contrast test build of the setup program (see
// high_contrast_on.cc) and tells every window, as the system does.
int SwitchHighContrast(bool on) {
  DWORD value = on ? 1 : 0;
  if (::RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Kelvo\\Tests", L"HighContrast", REG_DWORD,
                        &value, sizeof value) != ERROR_SUCCESS)
    return 1;
  DWORD_PTR result = 0;
  ::SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, SPI_SETHIGHCONTRAST, 0, SMTO_ABORTIFHUNG,
                        kMessageTimeoutMs, &result);
  return 0;
}

// Some mingw-w64 import libraries carry a wrong IID_IAccessible.
constexpr IID kIAccessibleId = {
    0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

std::string Utf8(const wchar_t* text) {
  int length = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string narrow(length > 0 ? length : 1, '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow.data(), length, nullptr, nullptr);
  narrow.resize(narrow.size() - 1);
  return narrow;
}

// Name and role (ROLE_SYSTEM_* number) of each button's accessible object.
int PrintNames() {
  HWND setup = FindSetupWindow();
  if (!setup) return 1;
  ::CoInitialize(nullptr);
  const struct {
    const char* key;
    int id;
  } buttons[] = {{"btn_copy", kelvo::kCopyButtonId},
                 {"btn_run", kelvo::kInstallButtonId},
                 {"btn_close", kelvo::kCancelButtonId}};
  for (const auto& button : buttons) {
    IAccessible* object = nullptr;
    std::string name, role;
    if (SUCCEEDED(::AccessibleObjectFromWindow(::GetDlgItem(setup, button.id),
                                               static_cast<DWORD>(OBJID_CLIENT), kIAccessibleId,
                                               reinterpret_cast<void**>(&object))) &&
        object) {
      VARIANT self;
      ::VariantInit(&self);
      self.vt = VT_I4;
      self.lVal = CHILDID_SELF;
      BSTR text = nullptr;
      if (object->get_accName(self, &text) == S_OK && text) name = Utf8(text);
      ::SysFreeString(text);
      VARIANT value;
      ::VariantInit(&value);
      if (SUCCEEDED(object->get_accRole(self, &value)) && value.vt == VT_I4)
        role = std::to_string(value.lVal);
      object->Release();
    }
    std::printf("%s_name=%s\n%s_role=%s\n", button.key, name.c_str(), button.key, role.c_str());
  }
  ::CoUninitialize();
  return 0;
}

int Close() {
  HWND setup = FindSetupWindow();
  if (!setup) return 1;
  return ::PostMessageA(setup, WM_CLOSE, 0, 0) ? 0 : 1;
}

// A close that comes as soon as the window shows, however slowly a script's
// next command would start: "waiting=1" is printed first, so that a caller
// can start the setup program once the probe is up.
int CloseWhenShown(DWORD timeout_ms) {
  std::printf("waiting=1\n");
  std::fflush(stdout);
  const DWORD start = ::GetTickCount();
  HWND setup = nullptr;
  while (!((setup = FindSetupWindow()) && ::IsWindowVisible(setup)) &&
         ::GetTickCount() - start < timeout_ms)
    ::Sleep(1);
  if (!setup) return 1;
  DWORD_PTR position = 0;
  bool read = Send(::GetDlgItem(setup, kelvo::kProgressBarId), PBM_GETPOS, 0, 0, &position);
  bool closed = ::PostMessageA(setup, WM_CLOSE, 0, 0) != 0;
  std::printf("progress=%s\n", read ? std::to_string(position).c_str() : "");
  return closed ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  BecomeDpiAware();
  std::string command = argc > 1 ? argv[1] : "state";
  int result = 2;
  if (command == "state") {
    result = PrintState();
  } else if (command == "latency") {
    result = MeasureLatency(argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 30000);
  } else if (command == "bar") {
    std::vector<ExpectedFile> files;
    for (int i = 3; i + 1 < argc; i += 2)
      files.push_back({Wide(argv[i]), std::strtoull(argv[i + 1], nullptr, 10)});
    result = SampleBar(argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 30000, files);
  } else if (command == "tamper" && argc > 2) {
    result = Tamper(argv[2]);
  } else if (command == "close") {
    result = Close();
  } else if (command == "close-when-shown" && argc > 2) {
    result = CloseWhenShown(std::strtoul(argv[2], nullptr, 10));
  } else if (command == "fit" && argc > 3) {
    result = Fit(std::atoi(argv[2]), std::atoi(argv[3]));
  } else if (command == "colors") {
    result = PrintColors();
  } else if (command == "highcontrast" && argc > 2) {
    result = SwitchHighContrast(std::string(argv[2]) == "on");
  } else if (command == "syscolors") {
    result = SetSystemColors(argc - 2, argv + 2);
  } else if (command == "names") {
    result = PrintNames();
  } else if (command == "wait") {
    // Says that it runs, so that a script need not guess how long a start takes.
    std::puts("waiting");
    std::fflush(stdout);
    for (;;) ::Sleep(INFINITE);
  } else {
    std::fprintf(
        stderr,
        "usage: kelvo-window-probe "
        "[state | latency MS | bar MS [FILE SIZE]... | tamper FILE |"
        " close | close-when-shown MS | fit STATUS-PX FORM-PX | colors | syscolors NAME=RRGGBB... |"
        " highcontrast on|off | names | wait]\n");
  }
  std::fflush(stdout);
  return result;
}
