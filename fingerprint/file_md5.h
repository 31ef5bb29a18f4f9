// The MD5 fingerprint of a file, as the setup window shows it.
#pragma once

#include <atomic>
#include <string>

#include "base/file.h"

namespace kelvo {

// RFC 1321 MD5 of every byte of the file, as 32 lower-case hex digits.
// The file is opened for reading with writes by others denied; it must be a
// regular file (a pipe or device has no size to hash), and one that grows
// while it is read raises EReadError.
// Raises Exception ("Cannot open file ...") when it cannot be opened, and
// EReadError when a read fails after the open.
std::string FileMD5Hex(const std::string& file_name);

// The same for a file opened already (File::OpenDenyWrite), read from its
// current position, which must be its start. When `stop` turns true the
// hashing gives up and raises Exception (kOperationAborted), so a program
// that is closing need not wait for a large file.
std::string OpenFileMD5Hex(File& file, const std::atomic<bool>* stop = nullptr);

}  // namespace kelvo
