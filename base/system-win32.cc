/*
 * Asks Win32 about the running system and turns its UTF-16 answers into UTF-8.
 */
#include "base/system.h"

#include <windows.h>

#include "base/unicode-win32.h"

namespace kelvo {

unsigned long LastErrorCode() { return ::GetLastError(); }

std::string SystemMessageText(unsigned long code) {
  wchar_t buffer[256];
  // Inserts such as %1 stay in the text, as there are no arguments for them. A failure returns
  // length 0 and so gives an empty text.
  DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ARGUMENT_ARRAY,
      nullptr, code, 0, buffer, sizeof buffer / sizeof buffer[0], nullptr);
  return Narrow(buffer, static_cast<int>(length));
}

std::string ExecutablePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    // A truncated name returns the full buffer size, so only a smaller length shows that the whole
    // path arrived.
    if (length < path.size()) return Narrow(path.data(), static_cast<int>(length));
    path.resize(path.size() * 2);  // truncated: try a larger buffer
  }
}

std::string FullPathName(const std::string& path) {
  std::wstring wide = Widen(path);
  // This call counts the NUL and the next does not: for C:\a they return 5 and 4.
  DWORD length = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (length == 0) return path;
  std::wstring full(length, L'\0');
  length = ::GetFullPathNameW(wide.c_str(), length, full.data(), nullptr);
  if (length == 0 || length >= full.size()) return path;
  full.resize(length);
  return Narrow(full);
}

}  // namespace kelvo
