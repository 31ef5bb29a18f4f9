#include "base/file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <thread>

#include "base/exception.h"
#include "base/messages.h"
#include "base/system.h"

namespace kelvo {
namespace {

// A backslash separates directories here as it does on Windows.
std::string NativePath(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

int OpenDescriptor(const std::string& path, int flags) {
  return ::open(NativePath(path).c_str(), flags | O_CLOEXEC, 0666);
}

int Descriptor(intptr_t handle) { return static_cast<int>(handle); }

// The fallback of CreateLocked, also where the staging name cannot be
// made (a name too long, say): then `path` itself decides the outcome.
int OpenLockedWithoutLink(const std::string& path) {
  int fd = OpenDescriptor(path, O_RDWR | O_CREAT | O_EXCL);
  if (fd >= 0) ::flock(fd, LOCK_EX | LOCK_NB);
  return fd;
}

FileIdentity IdentityOf(const struct stat& info) {
  return {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino), {}};
}

const char* KindOfNonRegular(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a pipe";
  if (S_ISSOCK(mode)) return "a socket";
  return "a device";
}

// A new file at `path`, locked before it has that name: the lock tells
// RemoveIfAbandoned that a live program writes it, and a file found
// unlocked under `path` even for a moment would be taken for one a killed
// writer left. It is made under a name of this thread's own and linked to
// `path` (which fails when `path` is taken). Where the file system has no
// links it is made under `path` itself and locked at once. -1 and errno on
// a failure.
int CreateLocked(const std::string& path) {
  std::ostringstream staging;
  staging << path << '.' << ::getpid() << '.' << std::this_thread::get_id();
  int fd = OpenDescriptor(staging.str(), O_RDWR | O_CREAT | O_EXCL);
  if (fd < 0) return OpenLockedWithoutLink(path);
  ::flock(fd, LOCK_EX | LOCK_NB);
  int linked = ::link(NativePath(staging.str()).c_str(), NativePath(path).c_str());
  int link_error = errno;
  ::unlink(NativePath(staging.str()).c_str());
  if (linked == 0) return fd;
  ::close(fd);
  if (link_error == EPERM || link_error == ENOSYS || link_error == EOPNOTSUPP)
    return OpenLockedWithoutLink(path);
  errno = link_error;
  return -1;
}

}  // namespace

void CloseFileDescriptor(intptr_t handle) { ::close(Descriptor(handle)); }

// Nobody holds a file against a POSIX rename or unlink: `stop` is never asked.
File File::Create(const std::string& path, const StopCheck&) {
  int fd = OpenDescriptor(path, O_RDWR | O_CREAT | O_TRUNC);
  if (fd < 0) throw EFCreateError(FileErrorMessage(kCannotCreateFile, path, errno));
  return File(fd, path);
}

File File::CreateNew(const std::string& path, const std::string& shown_path, const StopCheck&) {
  const std::string& shown = shown_path.empty() ? path : shown_path;
  int fd = CreateLocked(path);
  if (fd < 0) throw EFCreateError(FileErrorMessage(kCannotCreateFile, shown, errno));
  File file(fd, path);
  file.ShowAs(shown);
  return file;
}

// Nobody is kept from writing here: a plain open for reading.
File File::OpenDenyWrite(const std::string& path, const StopCheck&) {
  int fd = OpenDescriptor(path, O_RDONLY);
  if (fd < 0) throw Exception(FileErrorMessage(kCannotOpenFile, path, errno));
  return File(fd, path);
}

File File::OpenRegular(const std::string& path) {
  // Non-blocking, so that a pipe without a writer does not hang the open.
  int fd = OpenDescriptor(path, O_RDONLY | O_NONBLOCK);
  if (fd < 0) throw Exception(FileErrorMessage(kCannotOpenFile, path, errno));
  File file(fd, path);
  struct stat info;
  if (::fstat(fd, &info) != 0) throw Exception(FileErrorMessage(kCannotOpenFile, path, errno));
  if (!S_ISREG(info.st_mode))
    throw Exception(
        FormatText(kNotRegularFile, {FullPathName(path), KindOfNonRegular(info.st_mode)}));
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return file;
}

size_t File::Read(void* buffer, size_t count) {
  ssize_t done;
  do {
    done = ::read(Descriptor(handle_.Get()), buffer, count);
  } while (done < 0 && errno == EINTR);
  return done < 0 ? 0 : static_cast<size_t>(done);
}

size_t File::Write(const void* data, size_t count) {
  size_t written = 0;
  while (written < count) {
    ssize_t done = ::write(Descriptor(handle_.Get()), static_cast<const char*>(data) + written,
                           count - written);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) break;
    written += static_cast<size_t>(done);
  }
  return written;
}

int64_t File::Seek(int64_t distance, SeekOrigin origin) {
  static const int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  return ::lseek(Descriptor(handle_.Get()), distance, kWhence[static_cast<int>(origin)]);
}

int64_t File::Size() {
  struct stat info;
  if (::fstat(Descriptor(handle_.Get()), &info) != 0) return -1;
  return info.st_size;
}

FileIdentity File::Identity() {
  struct stat info;
  if (::fstat(Descriptor(handle_.Get()), &info) != 0)
    throw Exception(FileErrorMessage(kCannotOpenFile, path_, errno));
  return IdentityOf(info);
}

std::optional<FileIdentity> IdentityOfPath(const std::string& path) {
  struct stat info;
  if (::stat(NativePath(path).c_str(), &info) != 0) return std::nullopt;
  return IdentityOf(info);
}

// Every file system here numbers its files: an index of 0 is no file's.
bool SameFile(const FileIdentity& a, const FileIdentity& b) {
  return a.volume == b.volume && a.index == b.index && a.index != 0;
}

bool DirectoryExists(const std::string& path) {
  struct stat info;
  return ::stat(NativePath(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool CreateOneDirectory(const std::string& path) {
  return ::mkdir(NativePath(path).c_str(), 0777) == 0;
}

bool PathExists(const std::string& path) {
  struct stat info;
  return ::lstat(NativePath(path).c_str(), &info) == 0;
}

bool NameTaken(const std::string& path) { return PathExists(path); }

PathKind KindOfPath(const std::string& path) {
  struct stat info;
  if (::stat(NativePath(path).c_str(), &info) != 0) return PathKind::kMissing;
  if (S_ISREG(info.st_mode)) return PathKind::kRegularFile;
  return S_ISDIR(info.st_mode) ? PathKind::kDirectory : PathKind::kOther;
}

void RefuseReadOnlyFile(const std::string&) {}

bool IsLink(const std::string& path) {
  struct stat info;
  return ::lstat(NativePath(path).c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool RemoveIfAbandoned(const std::string& path) {
  int fd = OpenDescriptor(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  FileDescriptor held(fd);
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return false;  // its writer still runs
  return ::unlink(NativePath(path).c_str()) == 0;
}

bool File::Discard() {
  bool removed = RemoveFile(path_);
  Close();
  return removed;
}

bool RemoveFile(const std::string& path) { return ::unlink(NativePath(path).c_str()) == 0; }

void RenameReplacing(File& from, const std::string& to, const StopCheck&) {
  if (::rename(NativePath(from.Path()).c_str(), NativePath(to).c_str()) != 0)
    throw EWriteError(FileErrorMessage(kCannotReplaceFile, to, errno));
}

}  // namespace kelvo
