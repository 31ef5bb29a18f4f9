// Texts inside the program are UTF-8; the Win32 calls take UTF-16. These
// convert at that boundary.
#pragma once

#include <string>

namespace kelvo {

// `text` as UTF-16. Bytes that are not valid UTF-8 (a name written in the
// ANSI code page by an older tool) are read in the ANSI code page instead.
std::wstring Widen(const std::string& text);

// `length` UTF-16 units (or up to the NUL when `length` is -1) as UTF-8.
std::string Narrow(const wchar_t* text, int length = -1);
inline std::string Narrow(const std::wstring& text) {
  return Narrow(text.data(), static_cast<int>(text.size()));
}

}  // namespace kelvo
