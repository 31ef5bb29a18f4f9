/*
 * Converts between UTF-8 and UTF-16 with two calls each way, the first to measure and the second
 * to fill. A failed measurement gives an empty string, which Widen takes as its sign to try the
 * other code page.
 */
#include "base/unicode-win32.h"

#include <windows.h>

namespace kelvo {
namespace {

std::wstring WidenFrom(UINT code_page, DWORD flags, const std::string& text) {
  int length = static_cast<int>(text.size());
  int wide_length = ::MultiByteToWideChar(code_page, flags, text.data(), length, nullptr, 0);
  if (wide_length <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(wide_length), L'\0');
  ::MultiByteToWideChar(code_page, flags, text.data(), length, wide.data(), wide_length);
  return wide;
}

}  // namespace

std::wstring Widen(const std::string& text) {
  // Empty text leaves here, so an empty result below can only mean a failed conversion.
  if (text.empty()) return std::wstring();
  std::wstring wide = WidenFrom(CP_UTF8, MB_ERR_INVALID_CHARS, text);
  return wide.empty() ? WidenFrom(CP_ACP, 0, text) : wide;
}

std::string Narrow(const wchar_t* text, int length) {
  if (length == 0) return std::string();
  int narrow_length = ::WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  if (narrow_length <= 0) return std::string();
  std::string narrow(static_cast<size_t>(narrow_length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, length, narrow.data(), narrow_length, nullptr, nullptr);
  // With length -1 the NUL is converted and counted too: "ab" measures 3 bytes and is cut to 2.
  if (length < 0) narrow.pop_back();  // the converted NUL
  return narrow;
}

}  // namespace kelvo
