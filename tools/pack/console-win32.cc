#include "tools/pack/console.h"

#include <io.h>
#include <windows.h>

#include "base/unicode-win32.h"

namespace kelvo {

void WriteText(std::FILE* stream, const std::string& text) {
  HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
  DWORD mode = 0;
  if (!::GetConsoleMode(handle, &mode)) {
    std::fwrite(text.data(), 1, text.size(), stream);  // a file or a pipe: UTF-8
    return;
  }
  std::fflush(stream);  // what went through the stream before comes first
  std::wstring wide = Widen(text);
  DWORD written = 0;
  ::WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
}

}  // namespace kelvo
