// The narrow file layer under the payload, the fingerprint and the tools.
// One implementation per platform: file-win32.cc (CreateFileW and friends)
// and file-posix.cc. Paths are UTF-8 texts; on POSIX a backslash separates
// directories too, as it does on Windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/unique_handle.h"

namespace kelvo {

enum class SeekOrigin { kBegin, kCurrent, kEnd };

// A file handle (Win32) or descriptor (POSIX), held as an integer so that
// this header stays portable; -1 is INVALID_HANDLE_VALUE and no descriptor
// alike. Each platform file defines the closing.
void CloseFileDescriptor(intptr_t handle);
using FileDescriptor = UniqueHandle<intptr_t, CloseFileDescriptor, -1>;

// What tells one file from every other while it exists: its volume and its
// index on it (on POSIX, device and inode).
struct FileIdentity {
  uint64_t volume = 0;
  uint64_t index = 0;
  bool operator==(const FileIdentity& other) const {
    return volume == other.volume && index == other.index;
  }
  bool operator!=(const FileIdentity& other) const { return !(*this == other); }
};

// Move-only owner of one open file; closes it on every path.
class File {
 public:
  // Read and write, shared with nobody; an existing file is emptied.
  // Raises EFCreateError ("Cannot create file ...").
  static File Create(const std::string& path);
  // As Create, but fails when `path` exists already: for temporaries. On
  // Windows others may delete it meanwhile (an interrupt handler, while
  // worker threads write it), but not read or write it. Errors, then and
  // later, name `shown_path` (a temporary's target) when one is given.
  static File CreateNew(const std::string& path, const std::string& shown_path = {});
  // Read only, shared with nobody; the file must exist. Raises EFOpenError.
  static File OpenExclusive(const std::string& path);
  // Read only; others may read but not write meanwhile. Raises EFOpenError.
  static File OpenDenyWrite(const std::string& path);
  // As OpenDenyWrite, for data whose size must be known before it is read:
  // only a regular file is accepted. A directory, a device, a pipe (which
  // has no size and may never end) or a socket raises EFOpenError naming
  // the file and what it is, without blocking on it.
  static File OpenRegular(const std::string& path);

  File(File&&) noexcept = default;
  File& operator=(File&&) noexcept = default;

  const std::string& Path() const { return path_; }
  // The name that error messages give for this file: Path(), unless the
  // file stands in for another one (a temporary for its target).
  void ShowAs(std::string shown_path) { shown_path_ = std::move(shown_path); }
  // Bytes delivered; fewer than `count` at the end, 0 at the end or on a
  // failure (LastErrorCode() then tells which).
  size_t Read(void* buffer, size_t count);
  // Reads exactly `count` bytes; false when the file ends or a read fails
  // before then.
  bool ReadExact(void* buffer, size_t count);
  // Bytes written; fewer on a failure (LastErrorCode() then tells why).
  size_t Write(const void* data, size_t count);
  // Writes all of `data`, or raises EWriteError naming the file and the
  // system's reason ("Cannot write file ...").
  void WriteAll(const void* data, size_t count);
  // Moves the position and returns the new one, or -1 on a failure.
  int64_t Seek(int64_t distance, SeekOrigin origin);
  // The file's size in bytes, or -1 on a failure.
  int64_t Size();
  // The open file's identity; raises Exception on a failure.
  FileIdentity Identity();
  void Close() { handle_.Reset(); }

 private:
  File(intptr_t handle, std::string path)
      : handle_(handle), path_(std::move(path)), shown_path_(path_) {}
  FileDescriptor handle_;
  std::string path_;
  std::string shown_path_;
};

// True when `path` names an existing directory.
bool DirectoryExists(const std::string& path);
// Creates the one directory `path`; false on a failure.
bool CreateOneDirectory(const std::string& path);
// True when something (a file or a directory) has the name `path`.
bool PathExists(const std::string& path);
// What `path` names, following links.
enum class PathKind { kMissing, kRegularFile, kDirectory, kOther };
PathKind KindOfPath(const std::string& path);
// Raises EFCreateError naming `path` when it is a file that the system
// keeps from being replaced: on Windows one with the read-only attribute,
// which a rename over it refuses only after the new contents are written
// (and Wine's rename does not refuse at all). A POSIX rename replaces any
// file of a writable folder: there nothing is refused.
void RefuseReadOnlyFile(const std::string& path);
// True when `path` itself is a symbolic link (or, on Windows, any reparse
// point), whatever it points to.
bool IsLink(const std::string& path);
// Removes `path` when it is a temporary that no running program holds any
// more (its writer was killed); false when it is in use or cannot go.
bool RemoveIfAbandoned(const std::string& path);
// Deletes the file `path`; false on a failure.
bool RemoveFile(const std::string& path);
// Closes the written file `from` and puts it in the place of `to`,
// replacing a file there. Raises EOSError-derived EWriteError naming `to`
// and the system's reason. On POSIX the file is renamed before it is
// closed, so its lock holds until it has its new name: closed first, it
// would stand unlocked under its temporary name for a moment, where
// RemoveIfAbandoned in another program would take it for abandoned.
// Windows renames a closed file only.
void RenameReplacing(File& from, const std::string& to);
// True when both paths name the same existing file, however spelled
// (links, case, relative or absolute).
bool IsSameFile(const std::string& a, const std::string& b);

}  // namespace kelvo
