#include "base/path.h"

#include <cstring>

#include "base/system.h"

namespace kelvo {

size_t LastDelimiter(const std::string& text, const char* delimiters) {
  size_t last = std::string::npos;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char byte = static_cast<unsigned char>(text[i]);
    if (IsLeadByte(byte)) {
      ++i;  // the trail byte is part of the character
    } else if (byte != 0 && std::strchr(delimiters, byte)) {
      last = i;
    }
  }
  return last;
}

std::string ExtractFilePath(const std::string& path) {
  size_t last = LastDelimiter(path, "\\:");
  return last == std::string::npos ? std::string() : path.substr(0, last + 1);
}

}  // namespace kelvo
