// The MD5 fingerprint of a file, as the setup window shows it.
#pragma once

#include <string>

namespace kelvo {

// RFC 1321 MD5 of every byte of the file, as 32 lower-case hex digits.
// The file is opened for reading with writes by others denied.
// Raises EFOpenError ("Cannot open file ...") when it cannot be opened, and
// EReadError when a read fails after the open.
std::string FileMD5Hex(const std::string& file_name);

}  // namespace kelvo
