// The narrow file layer under the payload, the fingerprint and the tools.
// One implementation per platform: file-win32.cc (CreateFileW and friends)
// and file-posix.cc. Paths are UTF-8 texts; on POSIX a backslash separates
// directories too, as it does on Windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/unique_handle.h"

namespace kelvo {

enum class SeekOrigin { kBegin, kCurrent, kEnd };

// Asked while an operation waits for a file that another program holds for
// a moment (see RetryWhileHeld in file-win32.cc); true ends the wait, and
// the operation then fails as it would have at once. Empty: never asked.
using StopCheck = std::function<bool()>;

// A file handle (Win32) or descriptor (POSIX), held as an integer so that
// this header stays portable; -1 is INVALID_HANDLE_VALUE and no descriptor
// alike. Each platform file defines the closing.
void CloseFileDescriptor(intptr_t handle);
using FileDescriptor = UniqueHandle<intptr_t, CloseFileDescriptor, -1>;

// What tells one file from every other while it exists: its volume and its
// index on it (on POSIX, device and inode). ReFS numbers its files in 128
// bits, so two of its files can share the lower 64. Some volumes keep no
// indexes: network redirectors and virtual machines' shared folders report
// index 0 for every file. There the file's full final path (Windows) tells
// it apart.
struct FileIdentity {
  uint64_t volume = 0;
  uint64_t index = 0;       // 0, with index_high 0: the volume does not tell
  std::string final_path;   // taken only where the index is 0
  uint64_t index_high = 0;  // the upper half of a 128-bit index
};

// True when `a` and `b` are one file: same volume and index, or, where an
// index is 0, the same final path, compared as the system compares names
// (on Windows without regard to case). An identity without either is no
// file's.
bool SameFile(const FileIdentity& a, const FileIdentity& b);

// Move-only owner of one open file; closes it on every path.
class File {
 public:
  // Read and write, shared with nobody; an existing file is emptied.
  // Raises EFCreateError ("Cannot create file ..."). On Windows an existing
  // file that another program holds for a moment is waited for.
  static File Create(const std::string& path, const StopCheck& stop = {});
  // As Create, but fails when `path` exists already: for temporaries. On
  // Windows others may delete it meanwhile (an interrupt handler, while
  // worker threads write it), but not read or write it. Errors, then and
  // later, name `shown_path` (a temporary's target) when one is given.
  // Nobody who does not let it be deleted can open it meanwhile, so no
  // scanner's look at it stands in the way of its rename or deletion.
  static File CreateNew(const std::string& path, const std::string& shown_path = {},
                        const StopCheck& stop = {});
  // Read only; others may read but not write meanwhile. Raises Exception.
  // On Windows a file that another program holds for a moment (open for
  // writing, or sharing no reading) is waited for.
  static File OpenDenyWrite(const std::string& path, const StopCheck& stop = {});
  // As OpenDenyWrite, for data whose size must be known before it is read:
  // only a regular file is accepted. A directory, a device, a pipe (which
  // has no size and may never end) or a socket raises Exception naming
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
  // Bytes written; fewer on a failure (LastErrorCode() then tells why).
  size_t Write(const void* data, size_t count);
  // Writes all of `data`, or raises EWriteError naming the file and the
  // system's reason ("Cannot write file ...").
  void WriteAll(const void* data, size_t count);
  // Moves the position and returns the new one, or -1 on a failure.
  int64_t Seek(int64_t distance, SeekOrigin origin);
  // The file's size in bytes, or -1 on a failure.
  int64_t Size();
  // The open file's identity; where the system tells too little, the
  // full name it was opened by stands for its path.
  FileIdentity Identity();
  void Close() { handle_.Reset(); }
  // Deletes the file while it is still open (on Windows through its handle,
  // so that nobody can open it between the close and the deletion), then
  // closes it. A file closed already is deleted by name. False when the
  // file stays.
  bool Discard();

 private:
  friend void RenameReplacing(File& from, const std::string& to, const StopCheck& stop);
  File(intptr_t handle, std::string path)
      : handle_(handle), path_(std::move(path)), shown_path_(path_) {}
  FileDescriptor handle_;
  std::string path_;
  std::string shown_path_;
};

// Reads exactly `count` bytes from `source` (a File, or anything whose Read
// delivers 0 at its end or on a failure); false when it ends before.
template <class Source>
bool ReadExact(Source& source, void* buffer, size_t count) {
  auto* bytes = static_cast<unsigned char*>(buffer);
  while (count > 0) {
    size_t done = source.Read(bytes, count);
    if (done == 0) return false;
    bytes += done;
    count -= done;
  }
  return true;
}

// True when `path` names an existing directory.
bool DirectoryExists(const std::string& path);
// Creates the one directory `path`; false on a failure.
bool CreateOneDirectory(const std::string& path);
// True when something (a file or a directory) has the name `path`.
bool PathExists(const std::string& path);
// True when no new file can have the name `path` now: something has it,
// or (on Windows) a file deleted while another program keeps it open,
// whose name stays taken until that program lets go.
bool NameTaken(const std::string& path);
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
// Deletes the file `path`; false on a failure. On Windows a file that
// another program holds for a moment is waited for.
bool RemoveFile(const std::string& path);
// Puts the written file `from` in the place of `to`, replacing a file
// there; `from` stays open, under its new name, until its owner closes it.
// Raises EWriteError naming `to` and the system's reason. The file is
// renamed while still open: closed first, it would stand unlocked under its
// temporary name for a moment, where another program could open it (a
// scanner, which would then block the rename) or RemoveIfAbandoned in
// another writer would take it for abandoned. On Windows a target that
// another program holds for a moment is waited for.
void RenameReplacing(File& from, const std::string& to, const StopCheck& stop = {});
// The identity of the file `path` names, following links; none when there
// is none or it cannot be opened even for its attributes.
std::optional<FileIdentity> IdentityOfPath(const std::string& path);
// True when both paths name the same existing file, however spelled
// (links, case, relative or absolute).
bool IsSameFile(const std::string& a, const std::string& b);

}  // namespace kelvo
