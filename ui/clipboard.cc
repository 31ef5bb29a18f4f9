#include "ui/clipboard.h"

#include <cstring>

#include "base/exception.h"
#include "base/messages.h"

namespace kelvo {
namespace {

constexpr char kCannotOpenClipboard[] = "Cannot open clipboard";

// Clipboard managers and remote-desktop clients open the clipboard for a
// moment whenever it changes; it is asked for again this long, on the
// window's thread, before its refusal is reported.
constexpr DWORD kClipboardPatienceMs = 1000;
constexpr DWORD kClipboardPauseMs = 25;

bool OpenClipboardWhenFree(HWND owner) {
  const DWORD start = ::GetTickCount();
  while (!::OpenClipboard(owner)) {
    if (::GetTickCount() - start >= kClipboardPatienceMs) return false;
    ::Sleep(kClipboardPauseMs);
  }
  return true;
}

// Holds the clipboard open for one scope.
class OpenClipboardScope {
 public:
  explicit OpenClipboardScope(HWND owner) {
    if (!OpenClipboardWhenFree(owner)) throw Exception(kCannotOpenClipboard);
  }
  ~OpenClipboardScope() { ::CloseClipboard(); }
  OpenClipboardScope(const OpenClipboardScope&) = delete;
  OpenClipboardScope& operator=(const OpenClipboardScope&) = delete;
};

// Moveable global memory holding `text` and its terminating NUL.
HGLOBAL GlobalText(const std::string& text) {
  HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
  if (!memory) throw Exception(kOutOfMemory);
  std::memcpy(::GlobalLock(memory), text.c_str(), text.size() + 1);
  ::GlobalUnlock(memory);
  return memory;
}

}  // namespace

void SetClipboardText(HWND owner, const std::string& text) {
  OpenClipboardScope open(owner);
  ::EmptyClipboard();
  HGLOBAL memory = GlobalText(text);
  // On success the clipboard owns the memory; otherwise it stays ours.
  if (!::SetClipboardData(CF_TEXT, memory)) ::GlobalFree(memory);
}

}  // namespace kelvo
