#include "process/image_name.h"

#include <cstring>

#include "base/system.h"

namespace kelvo {

std::string TextBeforeNul(const char* field, size_t capacity) {
  const void* nul = std::memchr(field, '\0', capacity);
  size_t length = nul ? static_cast<size_t>(static_cast<const char*>(nul) - field) : capacity;
  return std::string(field, length);
}

std::string FileNamePart(const std::string& path) {
  size_t start = 0;
  // Left to right, so that the second byte of a double-byte character is
  // never mistaken for a separator.
  for (size_t i = 0; i < path.size(); ++i) {
    unsigned char byte = static_cast<unsigned char>(path[i]);
    if (IsLeadByte(byte)) {
      ++i;
    } else if (byte == '\\' || byte == ':') {
      start = i + 1;
    }
  }
  return path.substr(start);
}

std::string AsciiUpper(const std::string& text) {
  std::string upper = text;
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

bool ImageNameMatches(const std::string& exe_name, const std::string& target) {
  std::string wanted = AsciiUpper(target);
  return AsciiUpper(FileNamePart(exe_name)) == wanted || AsciiUpper(exe_name) == wanted;
}

}  // namespace kelvo
