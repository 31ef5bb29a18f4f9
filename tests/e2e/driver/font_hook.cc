// kelvo-font-hook.dll and kelvo-font-reader.exe: the character height that
// the setup window's labels ask of their fonts, read inside the setup
// program. A font handle means nothing in another process, and under Wine
// the screen cannot tell either: its "MS Sans Serif" is a bitmap face that
// stops growing at 150%.
//
//   kelvo-font-reader [MS]
//     Waits up to MS (default 30000) for the setup window, hooks its
//     thread's message queue with this DLL (which Windows loads into the
//     setup program), asks it for the heights and prints
//     "label1_font_height=N" and "lbmd5_font_height=N" (the LOGFONT's
//     height, without its sign; empty when a label has no font). Exit code
//     1 when there is no window or no answer.
//
// Both are of the setup program's bitness: a hook's DLL must be of the
// bitness of the program it is loaded into, and of the one that sets it.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "setup/control_ids.h"

namespace {

constexpr wchar_t kQuestion[] = L"kelvo-font-probe";

}  // namespace

#ifdef KELVO_FONT_HOOK_DLL

namespace {

// 0 when the control has no font that can be read.
int FontHeight(HWND control) {
  LOGFONTW face = {};
  auto font = reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0));
  if (!font || !::GetObjectW(font, sizeof face, &face)) return 0;
  return std::abs(face.lfHeight);
}

}  // namespace

// In the setup program: the question comes as a posted message whose
// wParam names the asking thread, which gets the heights back the same way.
extern "C" __declspec(dllexport) LRESULT CALLBACK
    AnswerFontQuestion(int code, WPARAM removal, LPARAM message) {
  const MSG* posted = reinterpret_cast<const MSG*>(message);
  if (code == HC_ACTION && removal == PM_REMOVE &&
      posted->message == ::RegisterWindowMessageW(kQuestion)) {
    HWND setup = posted->hwnd;
    ::PostThreadMessageW(static_cast<DWORD>(posted->wParam), posted->message,
                         FontHeight(::GetDlgItem(setup, kelvo::kStatusLabelId)),
                         FontHeight(::GetDlgItem(setup, kelvo::kMd5LabelId)));
  }
  return ::CallNextHookEx(nullptr, code, removal, message);
}

#else

namespace {

HWND AwaitSetupWindow(DWORD timeout_ms) {
  const DWORD start = ::GetTickCount();
  HWND setup = nullptr;
  while (!(setup = ::FindWindowW(kelvo::kSetupWindowClass, nullptr)) &&
         ::GetTickCount() - start < timeout_ms)
    ::Sleep(20);
  return setup;
}

// The hook DLL beside this program.
HMODULE LoadHookLibrary() {
  wchar_t path[MAX_PATH] = {};
  DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  while (length > 0 && path[length - 1] != L'\\') --length;
  path[length] = L'\0';
  if (length + 32 >= MAX_PATH) return nullptr;
  ::lstrcatW(path, L"kelvo-font-hook.dll");
  return ::LoadLibraryW(path);
}

// The answer to `question`, waited for up to `timeout_ms`.
bool AwaitAnswer(UINT question, DWORD timeout_ms, MSG& answer) {
  const DWORD start = ::GetTickCount();
  for (;;) {
    while (::PeekMessageW(&answer, nullptr, 0, 0, PM_REMOVE))
      if (answer.message == question && !answer.hwnd) return true;
    DWORD elapsed = ::GetTickCount() - start;
    if (elapsed >= timeout_ms) return false;
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, timeout_ms - elapsed, QS_POSTMESSAGE);
  }
}

std::string Shown(WPARAM height) { return height ? std::to_string(height) : ""; }

}  // namespace

int main(int argc, char** argv) {
  const DWORD timeout_ms = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 30000;
  MSG queue_made;
  ::PeekMessageW(&queue_made, nullptr, 0, 0, PM_NOREMOVE);  // so the answer can be posted
  HWND setup = AwaitSetupWindow(timeout_ms);
  HMODULE hook_library = LoadHookLibrary();
  auto answer_questions = reinterpret_cast<HOOKPROC>(
      reinterpret_cast<void*>(::GetProcAddress(hook_library, "AnswerFontQuestion")));
  if (!setup || !answer_questions) {
    std::fprintf(stderr, "kelvo-font-reader: %s\n",
                 setup ? "kelvo-font-hook.dll cannot be loaded" : "no setup window");
    return 1;
  }
  HHOOK hook = ::SetWindowsHookExW(WH_GETMESSAGE, answer_questions, hook_library,
                                   ::GetWindowThreadProcessId(setup, nullptr));
  if (!hook) {
    std::fprintf(stderr, "kelvo-font-reader: no hook (error %lu)\n", ::GetLastError());
    return 1;
  }
  const UINT question = ::RegisterWindowMessageW(kQuestion);
  MSG answer = {};
  bool answered = ::PostMessageW(setup, question, ::GetCurrentThreadId(), 0) &&
                  AwaitAnswer(question, timeout_ms, answer);
  ::UnhookWindowsHookEx(hook);
  if (!answered) {
    std::fprintf(stderr, "kelvo-font-reader: the setup program did not answer\n");
    return 1;
  }
  std::printf("label1_font_height=%s\nlbmd5_font_height=%s\n", Shown(answer.wParam).c_str(),
              Shown(answer.lParam).c_str());
  return 0;
}

#endif
