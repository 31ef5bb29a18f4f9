// Path texts in the ANSI code page, where a '\' or ':' byte that is the
// second byte of a two-byte character is no delimiter.
#pragma once

#include <string>

namespace kelvo {

// Index of the last byte of `text` that is one of `delimiters` and not the
// trail byte of a two-byte character; std::string::npos when there is none.
size_t LastDelimiter(const std::string& text, const char* delimiters);

// `path` up to and including its last '\' or ':'.
std::string ExtractFilePath(const std::string& path);

}  // namespace kelvo
