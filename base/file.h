// The narrow file layer under the payload, the fingerprint and the tools.
// One implementation per platform: file-win32.cc (CreateFileA and friends)
// and file-posix.cc. Paths are ANSI texts; on POSIX a backslash separates
// directories too, as it does on Windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kelvo {

enum class SeekOrigin { kBegin, kCurrent, kEnd };

// Move-only owner of one open file; closes it on every path.
class File {
 public:
  // Read and write, shared with nobody; an existing file is emptied.
  // Raises EFCreateError ("Cannot create file ...").
  static File Create(const std::string& path);
  // Read only, shared with nobody; the file must exist. Raises EFOpenError.
  static File OpenExclusive(const std::string& path);
  // Read only; others may read but not write meanwhile. Raises EFOpenError.
  static File OpenDenyWrite(const std::string& path);

  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  // Bytes delivered; fewer than `count` at the end, 0 at the end or on a
  // failure (LastErrorCode() then tells which).
  size_t Read(void* buffer, size_t count);
  // Bytes written; 0 on a failure.
  size_t Write(const void* data, size_t count);
  // Moves the position and returns the new one, or -1 on a failure.
  int64_t Seek(int64_t distance, SeekOrigin origin);
  // The file's size in bytes, or -1 on a failure.
  int64_t Size();
  void Close();

 private:
  explicit File(intptr_t handle) : handle_(handle) {}
  static const intptr_t kNoFile;
  intptr_t handle_;
};

// True when `path` names an existing directory.
bool DirectoryExists(const std::string& path);
// Creates the one directory `path`; false on a failure.
bool CreateOneDirectory(const std::string& path);

}  // namespace kelvo
