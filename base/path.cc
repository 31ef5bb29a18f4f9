/*
 * Splits a path text at its last backslash or colon; both extractors cut at the same byte, so
 * their results joined give the path back.
 */
#include "base/path.h"

namespace kelvo {

size_t LastDelimiter(const std::string& text, const char* delimiters) {
  return text.find_last_of(delimiters);
}

std::string ExtractFilePath(const std::string& path) {
  size_t last = LastDelimiter(path, "\\:");
  return last == std::string::npos ? std::string() : path.substr(0, last + 1);
}

std::string ExtractFileName(const std::string& path) {
  size_t last = LastDelimiter(path, "\\:");
  return last == std::string::npos ? path : path.substr(last + 1);
}

}  // namespace kelvo
