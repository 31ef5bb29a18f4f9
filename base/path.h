// Path texts in UTF-8, where '\' and ':' never occur inside a multi-byte
// character, so a plain byte search finds the delimiters.
#pragma once

#include <string>

namespace kelvo {

// Index of the last byte of `text` that is one of `delimiters`;
// std::string::npos when there is none.
size_t LastDelimiter(const std::string& text, const char* delimiters);

// `path` up to and including its last '\' or ':'.
std::string ExtractFilePath(const std::string& path);

// `path` after its last '\' or ':' (all of it when it has neither); '/'
// separates nothing here, as in the names the process list reports.
std::string ExtractFileName(const std::string& path);

}  // namespace kelvo
