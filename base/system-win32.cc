#include "base/system.h"

#include <windows.h>

namespace kelvo {

unsigned long LastErrorCode() { return ::GetLastError(); }

std::string SystemMessageText(unsigned long code) {
  char buffer[256];
  DWORD length = ::FormatMessageA(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
          FORMAT_MESSAGE_ARGUMENT_ARRAY,
      nullptr, code, 0, buffer, sizeof buffer, nullptr);
  return std::string(buffer, length);
}

std::string FullPathName(const std::string& path) {
  char buffer[MAX_PATH];
  char* file_part = nullptr;
  DWORD length = ::GetFullPathNameA(path.c_str(), sizeof buffer, buffer, &file_part);
  if (length == 0) return path;
  if (length < sizeof buffer) return std::string(buffer, length);
  std::string full(length, '\0');
  length = ::GetFullPathNameA(path.c_str(), length, full.data(), &file_part);
  full.resize(length);
  return full;
}

bool IsLeadByte(unsigned char byte) { return ::IsDBCSLeadByte(byte) != 0; }

}  // namespace kelvo
